// Contracts of the event-rule wizard methods eventRule.wizard.*: the
// parameters they read, the fields they answer and every error they give,
// in the order the operations check.
#include "automation/qautomationcatalogue.h"

namespace {
MethodContract contract(const char* name, const char* summary, bool readOnly = false)
{
    MethodContract c;
    c.name = QString::fromUtf8(name);
    c.summary = QString::fromUtf8(summary);
    c.readOnly = readOnly;
    return c;
}

// Every wizard method needs the application window and the wizard.
QList<DocError> wizardErrors()
{
    return {{"WINDOW_NOT_READY", 503, "Application window is not available"},
            {"WIZARD_NOT_FOUND", 404, "EventRuleWizard QML object not found"}};
}

const char* const kOpenFirst = "Requires the wizard to be open first (eventRule.wizard.open/openEdit).";

MethodContract wizardOpen()
{
    MethodContract c = contract("eventRule.wizard.open",
                                "Open the event-rule wizard UI at a step. Call before any other wizard.* method.");
    c.optional = {{"step", "number", "0=Rule Name, 1=Events/Actions (default), 2=Schedule, 3=Summary."},
                  {"injectSampleData", "boolean", "Pre-fill a sample Motion+Recording rule (default false)."}};
    c.response = {{"currentStep", "number", "Opened step (as requested; a step outside 0..3 opens step 1)."},
                  {"injectSampleData", "boolean", "Whether the sample rule was filled in."}};
    c.errors = wizardErrors();
    c.warnings = {"Must be called first; selector/type methods require the wizard already open."};
    return c;
}

MethodContract wizardOpenEdit()
{
    MethodContract c =
        contract("eventRule.wizard.openEdit",
                 "Open the wizard in edit mode for an existing rule (step 1). Get ruleId from eventRule.list.");
    c.required = {{"ruleId", "string", "Rule identifier to edit (non-empty)."}};
    c.response = {{"mode", "string", "Always \"edit\"."},
                  {"ruleId", "string", "The rule opened (trimmed)."},
                  {"currentStep", "number", "Always 1."}};
    c.errors = {{"INVALID_PARAMS", 400, "ruleId is required and must be non-empty"}};
    c.errors.append(wizardErrors());
    return c;
}

MethodContract wizardOpenSelector(const char* name, const char* summary, const char* mode)
{
    MethodContract c = contract(name, summary);
    c.response = {{"mode", "string", QStringLiteral("Always \"%1\".").arg(QLatin1String(mode))}};
    c.errors = wizardErrors();
    c.warnings = {kOpenFirst};
    return c;
}

MethodContract wizardListTypes()
{
    MethodContract c = contract("eventRule.wizard.listTypes",
                                "List the selectable event/action types in the currently open selector, with their "
                                "typeIndex for selectType.",
                                true);
    c.response = {{"mode", "string", "The open selector's mode: event, action, or empty when none is open."},
                  {"types", "array", "Entries {index, name, code}; pass index to selectType."},
                  {"count", "number", "Number of types."}};
    c.errors = wizardErrors();
    c.warnings = {"Requires openEventSelector/openActionSelector first; call this to discover valid typeIndex values "
                  "instead of guessing."};
    return c;
}

MethodContract wizardSelectType()
{
    MethodContract c = contract("eventRule.wizard.selectType",
                                "Select an event/action type by its typeIndex (from wizard.listTypes) in the open "
                                "selector.");
    c.required = {{"typeIndex", "number", "Zero-based index from eventRule.wizard.listTypes (>= 0)."}};
    c.response = {{"typeIndex", "number", "Selected index."}};
    c.errors = {{"INVALID_PARAMS", 400, "typeIndex is required and must be >= 0"}};
    c.errors.append(wizardErrors());
    c.errors.append({"SELECTOR_NOT_FOUND", 404, "CameraSelector QML object not found"});
    c.warnings = {"typeIndex is an index into listTypes, not a type code; open a selector first."};
    return c;
}

MethodContract wizardScreenshot()
{
    MethodContract c =
        contract("eventRule.wizard.screenshot", "Capture a PNG screenshot of the open wizard/selector for verification.",
                 true);
    c.response = {{"imageBase64", "string", "Base64-encoded PNG."},
                  {"imageSize", "string", "WIDTHxHEIGHT."},
                  {"mimeType", "string", "Always \"image/png\"."}};
    c.errors = wizardErrors();
    c.errors.append({{"WIZARD_NOT_WINDOW", 500, "Cannot cast wizard to QQuickWindow for screenshot"},
                     {"CAPTURE_FAILED", 500, "Failed to grab wizard window"}});
    return c;
}

MethodContract wizardClose()
{
    MethodContract c = contract("eventRule.wizard.close",
                                "Close the wizard and any open selector. Safe to call even if nothing is open.");
    c.response = {{"status", "string", "Operation status."}};
    c.errors = wizardErrors();
    return c;
}
} // namespace

QList<MethodContract> buildWizardContracts()
{
    return {wizardOpen(),
            wizardOpenEdit(),
            wizardOpenSelector("eventRule.wizard.openEventSelector",
                               "Open the event-source selector sub-dialog. Call after wizard.open/openEdit, before "
                               "selectType/listTypes.",
                               "event"),
            wizardOpenSelector("eventRule.wizard.openActionSelector",
                               "Open the action selector sub-dialog. Call after wizard.open/openEdit, before "
                               "selectType/listTypes.",
                               "action"),
            wizardListTypes(),
            wizardSelectType(),
            wizardScreenshot(),
            wizardClose()};
}
