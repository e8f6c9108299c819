// Contracts of the UI-tree and input methods: ui.tree, input.mouse and
// input.key.
#include "automation/qautomationcatalogue.h"

namespace {
// One shared object, because the three builders below each end their error list with it; the code,
// the status 500 and the wording therefore stay identical across ui.tree, input.mouse and
// input.key. Editing it changes all three contracts at once.
const DocError kWindowNotFound{"WINDOW_NOT_FOUND", 500, "Main window not available"};
// Shared by inputMouse() and inputKey(), so both accept the same spelling, for example
// "ctrl,shift". It is built during static initialisation, so an initialiser of a global in another
// source file must not call buildInputContracts(): the order between source files is not defined.
const DocField kModifiers{"modifiers", "string", "Comma-separated: shift,ctrl,alt,meta."};

// Only describes the method; no item tree is walked here. Limits such as 60, 2000 and 1..5000 are
// plain text inside the strings, so when the method's real limits change, these strings have to be
// changed by hand as well.
MethodContract uiTree()
{
    MethodContract c;
    c.name = QStringLiteral("ui.tree");
    c.summary = QStringLiteral("Dump the live QML item tree with on-screen geometry. Use to find where to click when no "
                               "dedicated method exists: feed a matched node's centerX/centerY to input.mouse.");
    c.readOnly = true;
    // The node limit is clamped, not refused: a maxNodes of 9000 works as 5000 and 0 works as 1.
    c.optional = {{"objectName", "string", "Substring filter on objectName, case-insensitive."},
                  {"type", "string", "Substring filter on the QML/C++ type name, case-insensitive."},
                  {"text", "string",
                   "Substring filter on the item's text property, case-insensitive. Never matches a masked field, so "
                   "it cannot be used to guess a hidden value."},
                  {"visibleOnly", "boolean", "Skip invisible subtrees (default true). An invisible item cannot receive input."},
                  {"maxDepth", "number", "Depth limit (default 60)."},
                  {"maxNodes", "number", "Node limit, clamped to 1..5000 (default 2000)."}};
    // A caller has three cases to tell apart for a node: text present, textMasked true, or
    // neither, which means that the item has no text property or an empty one. Treating a missing
    // text as empty would misread a masked field.
    c.response = {{"items", "array",
                   "Matched nodes. Each item: objectName, type, x, y, width, height, centerX, centerY, visible, "
                   "enabled; plus text when the item has a non-empty, unmasked text property, or textMasked (true) "
                   "when the item hides its characters -- text is then omitted."},
                  {"count", "number", "Number of nodes returned."},
                  {"truncated", "boolean", "True when maxNodes was reached."}};
    c.errors = {{"UI_NOT_READY", 503, "Window content item not available"}, kWindowNotFound};
    // Because both methods share one coordinate space, a node with centerX 200 is clicked with x
    // 200, also on a display scaled to 200 percent; multiplying by the pixel ratio would miss the
    // item.
    c.warnings = {QStringLiteral("Filter before dumping; an unfiltered tree is large and mostly irrelevant."),
                  QStringLiteral("Coordinates are window/scene logical pixels, the space input.mouse expects."),
                  QStringLiteral("Check truncated: when true, narrow the filter rather than raising maxNodes."),
                  QStringLiteral("Password and PIN fields return textMasked instead of text. Nothing about the value is "
                                 "returned, not even its length; verify such a field through the UI action it enables, "
                                 "not by reading it back."),
                  QStringLiteral("A credential field stays masked after its reveal toggle is clicked. The field is "
                                 "marked once, for good; clicking the eye changes only what the screen paints, never "
                                 "what this method returns.")};
    return c;
}

MethodContract inputMouse()
{
    MethodContract c;
    c.name = QStringLiteral("input.mouse");
    c.summary = QStringLiteral("Send a synthetic mouse event at window coordinates. Use only when no dedicated method "
                               "exists; get coordinates from ui.tree centerX/centerY.");
    c.required = {{"x", "number", "Window x coordinate."}, {"y", "number", "Window y coordinate."}};
    // x2 and y2 are listed as optional because just one action needs them. A drag from (100, 200)
    // to (300, 200) passes x 100, y 200, x2 300, y2 200, while a click leaves both out.
    c.optional = {{"action", "string", "move|press|release|click|doubleclick|drag (default click)."},
                  {"button", "string", "left|right|middle (default left)."},
                  kModifiers,
                  {"x2", "number", "Drag end x; required for action=drag."},
                  {"y2", "number", "Drag end y; required for action=drag."}};
    c.errors = {{"INVALID_PARAMS", 400, "x and y are required, or unknown action"}, kWindowNotFound};
    c.warnings = {QStringLiteral("Prefer a dedicated method when one exists; coordinates break when layout changes."),
                  QStringLiteral("Coordinates are not validated against the window: an off-window point is delivered "
                                 "and silently hits nothing."),
                  QStringLiteral("Re-read ui.tree after any action that changes layout; cached coordinates go stale.")};
    return c;
}

MethodContract inputKey()
{
    MethodContract c;
    c.name = QStringLiteral("input.key");
    c.summary = QStringLiteral("Type text, or press one named key, into whatever currently has keyboard focus. Click "
                               "the target field with input.mouse first.");
    // Neither field can be listed as required, since the rule is "exactly one of the two", which a
    // plain required list cannot express. The rule therefore lives in the description of text and
    // in the INVALID_PARAMS entry below.
    c.optional = {{"text", "string",
                   "Characters to type, at most 1024. Mutually exclusive with key; one of the two is required."},
                  {"key", "string",
                   "One named key: enter|return|numpad-enter|tab|backspace|delete|escape|space|up|down|left|right|"
                   "home|end|pageup|pagedown. enter/return is the main Return key; numpad-enter is the keypad Enter "
                   "key (a distinct Qt key delivered with the keypad modifier)."},
                  kModifiers};
    // A press/release pair counts once: text "abc" gives 3, key "tab" gives 1.
    c.response = {{"sentCount", "number", "Key events delivered: 1 for a named key, one per character for text."}};
    c.errors = {{"INVALID_PARAMS", 400, "Neither text nor key given, or text exceeds 1024 characters"},
                {"UNKNOWN_KEY", 400, "Unrecognised key name"},
                kWindowNotFound};
    c.warnings = {QStringLiteral("text is capped at 1024 characters: each character is delivered as a press/release "
                                 "pair on the GUI thread, so a long string stalls the UI."),
                  QStringLiteral("There is no focus check. Click the target field with input.mouse first, or the "
                                 "keystrokes go wherever focus happens to be."),
                  QStringLiteral("The value typed is never written to the client log, by design.")};
    return c;
}
} // namespace

QList<MethodContract> buildInputContracts()
{
    // The builders above have internal linkage, so their contracts leave this source file through
    // this list alone. A new builder has to be added here, or its method stays undocumented.
    return {uiTree(), inputMouse(), inputKey()};
}
