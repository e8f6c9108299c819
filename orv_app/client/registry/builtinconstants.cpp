/*
 * Defines the client's fixed strings, the placement lookup for 3-D models and the fragment shader
 * sources. Each shader is glued together from a header with the samplers and get_yuv, one of four
 * get_color functions, and a part with main; colorConversionIndex yields the position of the
 * get_color variant within a table. The tables are function-local statics built on the first call,
 * and kBuiltAtStart makes that call during static initialisation. The shader texts call uv_coord
 * without defining it, so whoever compiles them must put a declaration of it in front.
 */
#include "builtinconstants.h"

namespace orv::constants {

// C++ leaves the order of static initialisation between source files open, so another file's
// static initialiser must not count on these strings being built. The function-local tables below
// do not have that limit.
const QString kDeepSearchCmdPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
const QString kFaceProfileCmdPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
const QString kSmartSearchCmdV2Path = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd_v2");
const QString kSmartSearchGpuStatusPath = QStringLiteral("/v1/status/gpu");
const QByteArray kSmartSearchServiceName = QByteArrayLiteral("smartsearch");

const QString kMetaIsMigrationPeer = QStringLiteral("is_migration_peer");
const QString kMetaMigrationPeerPrefix = QStringLiteral("migration_peer_prefix");
const QString kMetaMigrationDazuUid = QStringLiteral("migration_dazu_uid");
const QString kMetaMigrationSnapshot = QStringLiteral("migration_snapshot");
const QString kMetaMigrationLastStatus = QStringLiteral("migration_last_status");
const QString kMetaMigrationOfferDismissed = QStringLiteral("migration_offer_dismissed");
const QString kMetaMigrationCandidatePrefix = QStringLiteral("migration_candidate_prefix");
const QString kMetaMigrationCandidateName = QStringLiteral("migration_candidate_name");

const QString kBuiltinBookmarkServiceId = QStringLiteral("IDORVPROBUILDINKELDRUMBOOKMARKSERVICE");

// Hands out a writable reference to one shared string, which is empty until a caller assigns it.
QString& oauthHelperPageText()
{
    static QString page;
    return page;
}

// Loads nothing itself: the shared image is null until a caller stores one through the reference,
// so test it with isNull() before drawing.
QImage& roiCloseIcon()
{
    static QImage image;
    return image;
}

const QHash<QString, ModelPlacement>& modelPlacementTable()
{
    // The fields are scale, yaw offset and whether the model follows the icon's direction. The
    // camera is the only entry that is turned and the only one that follows its icon.
    static const QHash<QString, ModelPlacement> table = {
        {QStringLiteral("camera"), {1.67f, 90.0f, true}}, {QStringLiteral("fisheye_camera"), {2.0f, 0.0f, false}},
        {QStringLiteral("emap"), {2.0f, 0.0f, false}},    {QStringLiteral("emap_osm"), {2.0f, 0.0f, false}},
        {QStringLiteral("view"), {2.0f, 0.0f, false}},    {QStringLiteral("missing"), {2.0f, 0.0f, false}},
    };
    return table;
}

// The lookup goes from exact key to prefix to fallback. The key evt_door is not in the table and
// gets scale 2.0 without a turn; an unlisted key such as dome gets the camera's 1.67, 90 degrees
// and true. A table entry beginning with evt_ would win over the prefix rule.
ModelPlacement modelPlacement(const QString& modelKey)
{
    const auto& table = modelPlacementTable();
    const auto it = table.constFind(modelKey);
    if (it != table.constEnd())
        return *it;
    if (modelKey.startsWith(QLatin1String("evt_")))
        return {2.0f, 0.0f, false};
    return table.value(QStringLiteral("camera"));
}

// The result is a position in kColorFunctions and in each ShaderTable, so the three must keep the
// same order. Colour space 1 with range 1 gives 2, and colour space 5 with range 2 gives 1. A
// range other than 1 counts as full, so (1, 0) gives 3.
int colorConversionIndex(int colorSpace, int colorRange)
{
    // FFmpeg: AVCOL_SPC_BT709 = 1, AVCOL_SPC_BT470BG = 5, AVCOL_RANGE_MPEG = 1.
    if (colorSpace == 5)
        return colorRange == 1 ? 0 : 1;
    if (colorSpace == 1)
        return colorRange == 1 ? 2 : 3;
    // For other colour spaces the range is ignored: (9, 2) also ends up at variant 0, BT.601
    // limited.
    return 0;
}

namespace {

// Each function multiplies (Y, U, V, 1) by a column-major matrix; U and V are
// centred on 0 and limited-range luma is offset by 16/256.
const char* const kColorFunctions[4] = {
    // BT.601 limited
    "vec4 get_color(vec2 coord) {\n"
    "    vec3 yuv = get_yuv(coord);\n"
    "    mat4 m = mat4(1.164, 1.164, 1.164, 0.0,\n"
    "                  0.0, -0.392, 2.017, 0.0,\n"
    "                  1.596, -0.813, 0.0, 0.0,\n"
    "                  -1.164 * 0.0625, -1.164 * 0.0625, -1.164 * 0.0625, 1.0);\n"
    "    return vec4((m * vec4(yuv.x, yuv.y - 0.5, yuv.z - 0.5, 1.0)).rgb, 1.0);\n"
    "}\n",
    // BT.601 full
    "vec4 get_color(vec2 coord) {\n"
    "    vec3 yuv = get_yuv(coord);\n"
    "    mat4 m = mat4(1.0, 1.0, 1.0, 0.0,\n"
    "                  0.0, -0.344, 1.772, 0.0,\n"
    "                  1.402, -0.714, 0.0, 0.0,\n"
    "                  0.0, 0.0, 0.0, 1.0);\n"
    "    return vec4((m * vec4(yuv.x, yuv.y - 0.5, yuv.z - 0.5, 1.0)).rgb, 1.0);\n"
    "}\n",
    // BT.709 limited
    "vec4 get_color(vec2 coord) {\n"
    "    vec3 yuv = get_yuv(coord);\n"
    "    mat4 m = mat4(1.164, 1.164, 1.164, 0.0,\n"
    "                  0.0, -0.213, 2.112, 0.0,\n"
    "                  1.793, -0.533, 0.0, 0.0,\n"
    "                  -1.164 * 0.0625, -1.164 * 0.0625, -1.164 * 0.0625, 1.0);\n"
    "    return vec4((m * vec4(yuv.x, yuv.y - 0.5, yuv.z - 0.5, 1.0)).rgb, 1.0);\n"
    "}\n",
    // BT.709 full
    "vec4 get_color(vec2 coord) {\n"
    "    vec3 yuv = get_yuv(coord);\n"
    "    mat4 m = mat4(1.0, 1.0, 1.0, 0.0,\n"
    "                  0.0, -0.187, 1.856, 0.0,\n"
    "                  1.570, -0.467, 0.0, 0.0,\n"
    "                  0.0, 0.0, 0.0, 1.0);\n"
    "    return vec4((m * vec4(yuv.x, yuv.y - 0.5, yuv.z - 0.5, 1.0)).rgb, 1.0);\n"
    "}\n",
};

// Three separate planes, each read from the red channel. Luma uses the coordinate as it is, while
// both chroma planes go through uv_coord.
const char kPlanar[] = "uniform sampler2D y_tex;\nuniform sampler2D u_tex;\nuniform sampler2D v_tex;\n"
                       "vec3 get_yuv(vec2 coord) {\n"
                       "    return vec3(texture2D(y_tex, coord).r, texture2D(u_tex, uv_coord(coord)).r,\n"
                       "                texture2D(v_tex, uv_coord(coord)).r);\n}\n";
// On OpenGL ES the column's parity selects the chroma pair inside a texel. With image_width 8 and
// coord.x 0.4 the product is 3.2, the column is 3 and mod gives 1, so a and b are used. Comparing
// with 0.5 instead of testing for zero tolerates rounding. image_width exists only in the ES
// branch, so desktop code will not find that uniform.
const char kSemiPlanar[] = "uniform sampler2D y_tex;\nuniform sampler2D uv_tex;\n"
                           "#ifdef GL_ES\nuniform float image_width;\n#endif\n"
                           "vec3 get_yuv(vec2 coord) {\n"
                           "    float y = texture2D(y_tex, coord).r;\n"
                           "    vec4 uv = texture2D(uv_tex, uv_coord(coord));\n"
                           "#ifdef GL_ES\n"
                           "    // Two chroma pairs per texel: even columns in g/r, odd columns in a/b.\n"
                           "    float column = floor(coord.x * image_width);\n"
                           "    vec2 c = mod(column, 2.0) < 0.5 ? vec2(uv.g, uv.r) : vec2(uv.a, uv.b);\n"
                           "    return vec3(y, c.x, c.y);\n"
                           "#else\n"
                           "    return vec3(y, uv.r, uv.g);\n"
                           "#endif\n}\n";
const char kScaledPlanar[] =
    "uniform sampler2DRect y_tex;\nuniform sampler2DRect u_tex;\nuniform sampler2DRect v_tex;\n"
    "uniform vec2 image_size;\n"
    "vec3 get_yuv(vec2 coord) {\n"
    "    vec2 p = coord * image_size;\n"
    "    return vec3(texture2DRect(y_tex, p).r, texture2DRect(u_tex, uv_coord(p)).r,\n"
    "                texture2DRect(v_tex, uv_coord(p)).r);\n}\n";
// Maps a direction to one of two lens images and blends them where they overlap. The overlap w is
// fov minus PI: for 200 degrees it is 20, so the r lens is used up to 80 degrees of longitude, the
// l lens from 100, and at 90 k is 0.5 and both count equally. With fov at PI or below the first
// two tests cover all longitudes, so the division by w is not reached. lens expects a unit vector,
// or the square root could get a negative value.
const char kDualLens[] =
    "#define PI 3.14159265\n#define HALF_PI 1.57079633\n#define EPSILON 0.00000001\n"
    "varying vec2 polar;\nuniform float fov;\n"
    "uniform vec2 lc;\nuniform vec2 lr;\nuniform float lo;\n"
    "uniform vec2 rc;\nuniform vec2 rr;\nuniform float ro;\n"
    "vec2 lens(vec3 v, vec2 centre, vec2 radius, float rotation) {\n"
    "    float theta = (abs(v.x) < EPSILON || abs(v.z) < EPSILON) ? rotation : rotation + atan(v.z, v.x);\n"
    "    float root = sqrt(1.0 - v.y * v.y);\n"
    "    float phi = (abs(v.y) < EPSILON || root < EPSILON) ? 0.0 : atan(root, v.y);\n"
    "    float r = phi / fov;\n"
    "    return centre + vec2(radius.x * r * cos(theta) * 0.5, radius.y * r * sin(theta));\n}\n"
    "vec4 dual_color(float lon, float lat) {\n"
    "    vec3 v = vec3(cos(lat) * sin(lon), cos(lat) * cos(lon), sin(lat));\n"
    "    float w = fov - PI;\n"
    "    float a = abs(lon);\n"
    "    if (a <= (PI - w) / 2.0) return get_color(lens(v, rc, rr, ro));\n"
    "    if (a >= (PI + w) / 2.0) return get_color(lens(-vec3(v.x, v.y, -v.z), lc, lr, lo));\n"
    "    float k = 1.0 - (a - (PI - w) / 2.0) / w;\n"
    "    return mix(get_color(lens(-vec3(v.x, v.y, -v.z), lc, lr, lo)), get_color(lens(v, rc, rr, ro)), k);\n}\n";
// Inverse stereographic projection of a screen point onto the unit sphere. The centre gives p = 0
// and d = 0, thus (0, 0, -1); a point with d = 1 lands on z = 0. transform then turns that
// direction.
const char kStereo[] = "uniform float scale;\nuniform float aspect;\nuniform mat3 transform;\n"
                       "vec3 stereo_dir(vec2 coord) {\n"
                       "    vec2 p = (coord - 0.5) * vec2(scale * aspect, scale);\n"
                       "    float d = dot(p, p);\n"
                       "    return transform * (vec3(2.0 * p, d - 1.0) / (d + 1.0));\n}\n";

// GLSL needs a function declared before its use, which fixes the order: get_color calls get_yuv
// from the header, and the main part calls get_color. variant must be 0 to 3; it is not checked.
QByteArray compose(const QByteArray& header, int variant, const QByteArray& mainText)
{
    return header + kColorFunctions[variant] + mainText;
}

ShaderTable makeTable(const QByteArray& header, const QByteArray& mainText)
{
    ShaderTable t;
    for (int i = 0; i < 4; ++i)
        t[std::size_t(i)] = compose(header, i, mainText);
    return t;
}

} // namespace

const std::array<ShaderTable, kShaderTableCount>& fragmentShaderTables()
{
    // The lambda runs once, on the first call, and C++ makes other threads wait until the array is
    // complete.
    static const std::array<ShaderTable, kShaderTableCount> tables = [] {
        // A varying must have the same name in the vertex shader, so v_texCoord and tex_coord
        // tables need different vertex shaders. The dual-lens tables need neither, as kDualLens
        // declares polar itself.
        const QByteArray vt("varying vec2 v_texCoord;\n");
        const QByteArray tc("varying vec2 tex_coord;\n");
        const QByteArray mainV("void main() {\n    gl_FragColor = get_color(v_texCoord);\n}\n");
        const QByteArray mainT("void main() {\n    gl_FragColor = get_color(tex_coord);\n}\n");
        // get_color is declared between header and main, so the lens helpers
        // that call it live in main's part for the fisheye tables.
        const QByteArray dualMain =
            QByteArray(kDualLens) + "void main() {\n    gl_FragColor = dual_color(polar.x, polar.y);\n}\n";
        const QByteArray stereoDualMain =
            QByteArray(kDualLens) + kStereo +
            "void main() {\n    vec3 v = stereo_dir(polar);\n"
            "    float lon = atan(v.y, v.x);\n    float lat = acos(-v.z / length(v)) - HALF_PI;\n"
            "    gl_FragColor = dual_color(lon, lat);\n}\n";
        // PI is defined here because kStereo lacks it; the dual-lens text brings its own.
        // Longitude 0 on z = 0 gives (0.5, 1 - 0.5), the picture's centre, while z = -1 gives y =
        // 1 and z = 1 gives y = 0.
        const QByteArray stereoEquiMain =
            QByteArray("#define PI 3.14159265\n") + kStereo +
            "void main() {\n    vec3 v = stereo_dir(tex_coord);\n"
            "    vec2 c = vec2(0.5, 1.0) - vec2(atan(v.y, v.x), acos(-v.z / length(v))) / vec2(2.0 * PI, PI);\n"
            "    gl_FragColor = get_color(c);\n}\n";
        // A table is known only by its position, so inserting or reordering entries shifts the
        // meaning of existing indexes. A new entry also needs a larger kShaderTableCount; with too
        // few entries the rest would be tables of empty texts.
        return std::array<ShaderTable, kShaderTableCount>{
            makeTable(vt + kPlanar, mainV),
            makeTable(vt + kSemiPlanar, mainV),
            makeTable(kPlanar, dualMain),
            makeTable(kScaledPlanar, dualMain),
            makeTable(kScaledPlanar, stereoDualMain),
            makeTable(tc + kScaledPlanar, mainT),
            makeTable(tc + kScaledPlanar, stereoEquiMain),
            makeTable(tc + kPlanar, mainT),
            makeTable(tc + kSemiPlanar, mainT),
        };
    }();
    return tables;
}

// Built before main so every reader finds them ready.
namespace {
// The value is never read; only the initialiser's side effect counts, and maybe_unused silences
// the warning. An earlier call from another static initialiser is fine, as it builds the table on
// the spot.
[[maybe_unused]] const bool kBuiltAtStart = [] {
    (void)modelPlacementTable();
    (void)fragmentShaderTables();
    return true;
}();
} // namespace

} // namespace orv::constants
