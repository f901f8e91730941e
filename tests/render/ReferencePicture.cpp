/*
 * Computes the expected picture with its own plain vector, colour and scene types. RenderRegion
 * builds a World and a Walk; for each pixel CameraDirection gives a ray, and TraceRay finds the
 * nearest body and hands the hit to ShadePoint, which asks LampAt about shadow and calls TraceRay
 * again for the reflection. Walk carries the current depth and the statistics through that
 * recursion. The order of additions and the places where values narrow to float are part of the
 * result: changing either can change the last bit and with it a pixel.
 */
#include "tests/render/ReferencePicture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace reference {
namespace {

// ---- Geometry: three doubles, nothing else ----------------------------------------------

struct Vec3 {
    double x;
    double y;
    double z;
};

Vec3 Minus(Vec3 a, Vec3 b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Summed z first, then y, then x: the order changes the last bit.
double DotOf(Vec3 a, Vec3 b) {
    return (b.z * a.z + b.y * a.y) + b.x * a.x;
}

// Summed x first: deliberately not the order of DotOf.
double LengthOf(Vec3 a) {
    return std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z);
}

// The length is rounded to single precision before its reciprocal is taken in double.
Vec3 UnitOf(Vec3 a) {
    // The vector must not be zero: the reciprocal would be infinite and the components NaN.
    const double length = std::sqrt(DotOf(a, a));
    const float narrowLength = static_cast<float>(length);
    const double k = 1.0 / static_cast<double>(narrowLength);
    return Vec3{a.x * k, a.y * k, a.z * k};
}

// ---- Colour: bytes and single-precision levels side by side -----------------------------

struct Rgb {
    // Bytes and levels are both kept because a level holds fractions that a byte cannot: level 0.5
    // goes with byte 127, which on its own would give back about 0.498.
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    float redLevel;
    float greenLevel;
    float blueLevel;
};

// The single-precision number nearest 1/255.
constexpr float kByteStep = 1.0f / 255.0f;

float LevelFromByte(std::uint8_t byte) {
    return static_cast<float>(byte) * kByteStep;
}

std::uint8_t ByteFromLevel(float level) {
    const float scaled = level * 255.0f;  // single-precision product, then truncated
    return static_cast<std::uint8_t>(static_cast<int>(scaled));
}

// Caps the upper end only, so the value must not be negative. The doubled 458 that WoodAt can pass
// becomes 255.
std::uint8_t SaturateByte(int value) {
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

Rgb RgbFromBytes(int red, int green, int blue) {
    Rgb c{};
    c.red = SaturateByte(red);
    c.green = SaturateByte(green);
    c.blue = SaturateByte(blue);
    c.redLevel = LevelFromByte(c.red);
    c.greenLevel = LevelFromByte(c.green);
    c.blueLevel = LevelFromByte(c.blue);
    return c;
}

// Upper bound first, compared in double; then the lower bound.
float ClampLevel(float level) {
    if (static_cast<double>(level) > 1.0) {
        level = 1.0f;
    }
    if (level < 0.0) {
        level = 0.0f;
    }
    return level;
}

Rgb RgbFromLevels(float red, float green, float blue) {
    Rgb c{};
    c.redLevel = ClampLevel(red);
    c.greenLevel = ClampLevel(green);
    c.blueLevel = ClampLevel(blue);
    c.red = ByteFromLevel(c.redLevel);
    c.green = ByteFromLevel(c.greenLevel);
    c.blue = ByteFromLevel(c.blueLevel);
    return c;
}

// ---- Scene -------------------------------------------------------------------------------

constexpr int kTiles = 1;
constexpr int kWood = 2;

enum class Shape { Sphere, Plane };

struct Body {
    Shape shape;
    // Sphere
    Vec3 centre;
    float radius;
    // Plane: the normal as given and the offset along it
    Vec3 normal;
    double offset;
    // Material
    Rgb colour;
    double ambient;
    double diffuse;
    double diffuseExponent;
    double specular;
    double specularExponent;
    double reflectance;
    int pattern;
};

struct Lamp {
    Vec3 position;
    Rgb colour;
};

constexpr int kBodyCount = 5;
constexpr unsigned kLampEntries = 2;

// The entries of lamps point into the same object, so a World is filled in place and must not be
// copied: a copy would still point at the lamp of the first.
struct World {
    Body bodies[kBodyCount];          // in the order rays test them
    const Lamp* lamps[kLampEntries];  // the one lamp, entered twice
    Lamp lamp;
    Rgb background;
};

struct MaterialValues {
    double ambient, diffuse, diffuseExponent, specular, specularExponent, reflectance;
};

Body MakeSphere(Vec3 centre, float radius, Rgb colour, MaterialValues m, int pattern) {
    Body b{};
    b.shape = Shape::Sphere;
    b.centre = centre;
    b.radius = radius;
    b.colour = colour;
    b.ambient = m.ambient;
    b.diffuse = m.diffuse;
    b.diffuseExponent = m.diffuseExponent;
    b.specular = m.specular;
    b.specularExponent = m.specularExponent;
    b.reflectance = m.reflectance;
    b.pattern = pattern;
    return b;
}

// Takes the plane as ax + by + cz + d = 0 and stores -d as the offset, so the floor's d of -50
// gives the plane y = 50. MakeSphere fills in colour and material, then the shape is switched.
Body MakePlane(float a, float b, float c, float d, Rgb colour, MaterialValues m, int pattern) {
    Body p = MakeSphere(Vec3{0, 0, 0}, 0.0f, colour, m, pattern);
    p.shape = Shape::Plane;
    p.normal = Vec3{a, b, c};
    p.offset = static_cast<double>(-d);  // negated in single precision
    return p;
}

void BuildWorld(World* w) {
    w->background = RgbFromBytes(175, 200, 255);
    const MaterialValues shinyDull{0.3, 0.7, 2.0, 0.9, 50.0, 0.065};
    const Body first =
        MakeSphere(Vec3{30.0f, 0.0f, 0.0f}, 25.0f, RgbFromBytes(220, 100, 100), shinyDull, 0);
    const Body second = MakeSphere(Vec3{-37.5f, -15.0f, -15.5f}, 15.0f, RgbFromBytes(120, 200, 220),
                                   MaterialValues{0.3, 0.7, 20.0, 0.9, 100.0, 0.75}, 0);
    const Body third = MakeSphere(Vec3{5.5f, -42.5f, 5.0f}, 17.5f, RgbFromBytes(229, 220, 0),
                                  MaterialValues{0.9, 0.8, 20.0, 0.9, 0.85, 0.0}, 0);
    // Built from doubles: the radius is narrowed to single precision.
    const Body fourth = MakeSphere(Vec3{100.5, -4.0, 50.5}, static_cast<float>(25.0),
                                   RgbFromBytes(229, 220, 0), shinyDull, kWood);
    const Body floor = MakePlane(0.0f, 1.0f, 0.0f, -50.0f, RgbFromBytes(150, 175, 150),
                                 MaterialValues{0.3, 0.7, 20.0, 0.9, 100.0, 0.65}, kTiles);
    // Each new object goes to the front, so the last one built is tested first.
    w->bodies[0] = floor;
    w->bodies[1] = fourth;
    w->bodies[2] = third;
    w->bodies[3] = second;
    w->bodies[4] = first;
    w->lamp.position = Vec3{-65, 50, 100};
    w->lamp.colour = RgbFromLevels(1.0f, 1.0f, 1.0f);
    w->lamps[0] = &w->lamp;
    w->lamps[1] = &w->lamp;
}

// ---- Intersections -----------------------------------------------------------------------

double HitSphere(const Body& s, Vec3 origin, Vec3 dir) {
    // Solves t*t + b*t + q = 0, which has no leading factor only because dir has unit length. From
    // (0, 0, -100) along z towards a sphere of radius 25 at the origin, b is -200, q is 9375 and
    // disc is 2500, so the hits are at 75 and 125. A result of 0 means a miss.
    const Vec3 oc = Minus(origin, s.centre);
    const double b = 2.0 * ((oc.z * dir.z + oc.y * dir.y) + oc.x * dir.x);
    const float radiusSquared = s.radius * s.radius;
    const double q = (oc.z * oc.z + oc.y * oc.y + oc.x * oc.x) - static_cast<double>(radiusSquared);
    const double disc = b * b - 4.0 * q;
    if (disc <= 0.001) {
        return 0.0;
    }
    const double root = std::sqrt(disc);
    const double nearT = (-b - root) * 0.5;
    if (nearT > 0.001) {
        return nearT;
    }
    // The far side counts when the origin lies inside the sphere or on its surface, where the near
    // root is negative or about zero.
    const double farT = (root - b) * 0.5;
    if (farT > 0.001) {
        return farT;
    }
    return 0.0;
}

// A plane is hit only by rays running along its normal; those parallel to it or going against it
// miss. From the eye at y = -5 with a direction whose y is 0.5, the floor is hit at t = (50 + 5) /
// 0.5 = 110.
double HitPlane(const Body& p, Vec3 origin, Vec3 dir) {
    const Vec3 n = UnitOf(p.normal);
    const double facing = DotOf(n, dir);
    if (facing <= 0.001) {
        return 0.0;
    }
    const double t = (p.offset - DotOf(n, origin)) / facing;
    if (t < 0) {
        return 0.0;
    }
    return t;
}

double Hit(const Body& body, Vec3 origin, Vec3 dir) {
    return body.shape == Shape::Sphere ? HitSphere(body, origin, dir) : HitPlane(body, origin, dir);
}

Vec3 SurfaceNormal(const Body& body, Vec3 point) {
    if (body.shape == Shape::Sphere) {
        return UnitOf(Minus(point, body.centre));
    }
    return body.normal;  // as given, not made unit
}

// ---- Surface patterns --------------------------------------------------------------------

Rgb TileAt(double x, double z) {
    const Rgb line = RgbFromLevels(1.0f, 1.0f, 1.0f);
    const Rgb tile = RgbFromLevels(1.0f, 0.0f, 0.0f);
    const int spacing = 30;
    // Folding negative coordinates mirrors the grid about zero. The first 3 units in each 30 are
    // line: 32 leaves 2 and is line, 10.5 leaves 10. A point is tile when both remainders are at
    // least 3.
    const double ax = x < 0 ? -x : x;
    const double az = z < 0 ? -z : z;
    const int rz = static_cast<int>(az) % spacing;
    if (static_cast<float>(rz) >= 3.0) {
        const int rx = static_cast<int>(ax) % spacing;
        return static_cast<float>(rx) >= 3.0 ? tile : line;
    }
    return line;
}

Rgb WoodAt(const Rgb& base, double x, double y, double z) {
    // For the base 229, 220, 0 the dark tone is 114, 110, 0 and the bright one 255, 255, 0, since
    // doubling is capped.
    const Rgb dark = RgbFromBytes(base.red >> 1, base.green >> 1, base.blue >> 1);
    const Rgb bright = RgbFromBytes(base.red * 2, base.green * 2, base.blue * 2);
    const double axisEpsilon = static_cast<double>(0.01f);
    const double r = std::sqrt(x * x + z * z);
    double angle;
    if (z < axisEpsilon && z > -axisEpsilon) {
        angle = 1.5705;
    } else {
        angle = std::atan2(x, z);
    }
    // The radius sets the ring and the sine shifts it by at most 2. Radius 50 stays between 48 and
    // 52 and is bright; radius 110 leaves 8 to 12 and is dark. The factor 20000 makes the result
    // very sensitive: an angle changed by 0.0001 moves the sine's argument by 2 radians.
    const double v = r + 2.0 * std::sin(y * 0.001 + angle * 20000.0);
    const int ring = static_cast<int>(v) % 100;
    return ring >= 30 ? bright : dark;
}

Rgb SurfaceColour(const Body& body, Vec3 p) {
    Rgb c = body.colour;
    if (body.pattern & kWood) {
        c = WoodAt(body.colour, p.x, p.y, p.z);
    }
    if (body.pattern & kTiles) {
        c = TileAt(p.x, p.z);
    }
    return c;
}

// ---- Tracing -----------------------------------------------------------------------------

// Far beyond anything the built-in scene reaches; only there to turn a runaway into a report.
constexpr int kDepthGuard = 10000;

// Depth is 0 for a ray from the eye and otherwise counts the reflections that led to the current
// ray. LampAt relies on it.
struct Walk {
    const World* world;
    int depth;
    RenderStats stats;
};

Rgb TraceRay(Walk& walk, Vec3 origin, Vec3 dir);

Rgb LampAt(const Walk& walk, const Lamp& lamp, Vec3 point, Vec3 shadowDir, double distance) {
    if (walk.depth != 0) {
        return lamp.colour;  // reflections are never shadowed
    }
    for (const Body& body : walk.world->bodies) {
        const double t = Hit(body, point, shadowDir);
        // The lower limit keeps a surface from shadowing itself, and the upper one ignores bodies
        // beyond the lamp.
        if (t > 0.001 && t < distance) {
            return RgbFromLevels(0.0f, 0.0f, 0.0f);
        }
    }
    return lamp.colour;
}

void ShadePoint(Walk& walk, const Body& body, Vec3 dir, Vec3 normal, Vec3 point, Rgb* out) {
    // Mirrors dir about the surface: dir (0.6, 0.8, 0) with normal (0, -1, 0) gives k = -1.6 and
    // mirror (0.6, -0.8, 0).
    const double k = 2.0 * DotOf(dir, normal);
    Vec3 mirror{dir.x - k * normal.x, dir.y - k * normal.y, dir.z - k * normal.z};

    const double ka = body.ambient;
    double red = static_cast<double>(SurfaceColour(body, point).redLevel) * ka;
    double green = static_cast<double>(SurfaceColour(body, point).greenLevel) * ka;
    double blue = static_cast<double>(SurfaceColour(body, point).blueLevel) * ka;

    // Stops one entry short of the list. Both entries are the same lamp, so its light is added
    // once.
    for (unsigned i = 0; i < kLampEntries - 1u; ++i) {
        const Lamp* lamp = walk.world->lamps[i];
        if (lamp != nullptr) {
            const Vec3 toLamp = Minus(lamp->position, point);
            const double distance = LengthOf(toLamp);
            const Vec3 l = UnitOf(toLamp);
            const Rgb arriving = LampAt(walk, *lamp, point, l, distance);
            // A lamp that sends no light skips the reflection as well, so a shadowed point seen
            // directly from the eye keeps just its ambient part.
            if (!(arriving.redLevel == 0.0f && arriving.greenLevel == 0.0f &&
                  arriving.blueLevel == 0.0f)) {
                const double cosine = DotOf(normal, l);
                if (cosine > 0 && body.diffuse > 0) {
                    const double f = body.diffuse * std::pow(cosine, body.diffuseExponent);
                    const float r = SurfaceColour(body, point).redLevel * arriving.redLevel;
                    red += static_cast<double>(r) * f;
                    const float g = SurfaceColour(body, point).greenLevel * arriving.greenLevel;
                    green += static_cast<double>(g) * f;
                    const float b = SurfaceColour(body, point).blueLevel * arriving.blueLevel;
                    blue += static_cast<double>(b) * f;
                }
                // Normalised in place, so the highlight and the reflected ray below use the same
                // unit direction, which HitSphere needs.
                mirror = UnitOf(mirror);
                const double highlight = DotOf(mirror, l);
                if (highlight > 0 && body.specular > 0) {
                    const double f = body.specular * std::pow(highlight, body.specularExponent);
                    red += static_cast<double>(arriving.redLevel) * f;
                    green += static_cast<double>(arriving.greenLevel) * f;
                    blue += static_cast<double>(arriving.blueLevel) * f;
                }
                const double kr = body.reflectance;
                if (kr > 0) {
                    // Raised before the call and lowered after it, so that the depth is back to
                    // this ray's own value for whatever follows. Left raised, it would make LampAt
                    // drop the shadows of primary rays.
                    walk.depth += 1;
                    const Rgb seen = TraceRay(walk, point, mirror);
                    red += static_cast<double>(seen.redLevel) * kr;
                    green += static_cast<double>(seen.greenLevel) * kr;
                    blue += static_cast<double>(seen.blueLevel) * kr;
                    walk.depth -= 1;
                }
            }
        }
        *out = RgbFromLevels(static_cast<float>(red), static_cast<float>(green),
                             static_cast<float>(blue));
    }
}

Rgb TraceRay(Walk& walk, Vec3 origin, Vec3 dir) {
    Rgb out = walk.world->background;
    walk.stats.tracedRays += 1;
    if (walk.depth > 0) {
        walk.stats.reflectedRays += 1;
    }
    if (walk.depth > walk.stats.maxDepth) {
        walk.stats.maxDepth = walk.depth;
    }
    if (walk.depth > kDepthGuard) {
        walk.stats.depthGuardTripped = true;
        return out;
    }
    double nearest = 999999.99;
    const Body* hit = nullptr;
    for (const Body& body : walk.world->bodies) {
        const double t = Hit(body, origin, dir);
        // The strict comparison keeps the earlier body on a tie, so the order in bodies can
        // matter.
        if (t > 0.001 && t < nearest) {
            nearest = t;
            hit = &body;
        }
    }
    if (hit == nullptr) {
        return out;
    }
    const Vec3 point{origin.x + nearest * dir.x, origin.y + nearest * dir.y,
                     origin.z + nearest * dir.z};
    Vec3 normal = SurfaceNormal(*hit, point);
    // Turns the normal against the ray. This applies to hits from inside a sphere and to the
    // floor, whose normal (0, 1, 0) points along any ray that can hit it and so becomes (0, -1,
    // 0).
    if (DotOf(normal, dir) > 0) {
        normal = Vec3{-normal.x, -normal.y, -normal.z};
    }
    ShadePoint(walk, *hit, dir, normal, point, &out);
    return out;
}

// ---- Camera ------------------------------------------------------------------------------

const Vec3 kEye{0, -5, -110};

// Rows are centred on half the width and columns on half the height, as the camera does.
Vec3 CameraDirection(unsigned width, unsigned height, int row, int column) {
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Vec3 horizontal{1, 0, 0};
    const Vec3 vertical{0, static_cast<double>(aspect), 0};
    const Vec3 ahead{0, static_cast<double>(-0.05f), 1};
    // At 200 by 320, row 100 and column 160 look straight along ahead. Row 0 gives -0.5, which the
    // aspect of 0.625 turns into a y of -0.3125, while row 319 gives 1.095, so the view reaches
    // further down than up.
    const double rowStep = (static_cast<double>(row) - w * 0.5) / w;
    const double columnStep = (static_cast<double>(column) - h * 0.5) / h;
    const Vec3 a{vertical.x * rowStep, vertical.y * rowStep, vertical.z * rowStep};
    const Vec3 b{horizontal.x * columnStep, horizontal.y * columnStep, horizontal.z * columnStep};
    const Vec3 s{a.x + b.x, a.y + b.y, a.z + b.z};
    const Vec3 d{ahead.x + s.x, ahead.y + s.y, ahead.z + s.z};
    return UnitOf(d);
}

constexpr unsigned kWidth = 200;
constexpr unsigned kHeight = 320;

}  // namespace

// The buffer covers the whole picture, with pixels outside the region left at 0. The region
// excludes right and bottom, and one with left at or beyond right traces nothing.
std::vector<std::uint8_t> RenderRegion(unsigned width, unsigned height, unsigned left, unsigned top,
                                       unsigned right, unsigned bottom, RenderStats* stats) {
    World world{};
    BuildWorld(&world);
    Walk walk{&world, 0, RenderStats{}};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3u, 0);
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned x = left; x < right; ++x) {
            walk.depth = 0;
            const Vec3 dir =
                CameraDirection(width, height, static_cast<int>(y), static_cast<int>(x));
            const Rgb c = TraceRay(walk, kEye, dir);
            // Pixels beyond the picture are still traced and counted in the statistics, but have
            // no place in the buffer.
            if (x < width && y < height) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3u;
                rgb[at] = c.red;
                rgb[at + 1] = c.green;
                rgb[at + 2] = c.blue;
            }
        }
    }
    if (stats != nullptr) {
        *stats = walk.stats;
    }
    return rgb;
}

std::vector<std::uint8_t> RenderPicture(RenderStats* stats) {
    return RenderRegion(kWidth, kHeight, 0, 0, kWidth, kHeight, stats);
}

std::array<double, 3> PrimaryDirection(int x, int y) {
    const Vec3 d = CameraDirection(kWidth, kHeight, y, x);
    return {d.x, d.y, d.z};
}

// Uses the same limits as TraceRay, so it is true exactly when the primary ray meets a body rather
// than the background.
bool PrimaryRayHits(int x, int y) {
    World world{};
    BuildWorld(&world);
    const Vec3 dir = CameraDirection(kWidth, kHeight, y, x);
    for (const Body& body : world.bodies) {
        const double t = Hit(body, kEye, dir);
        if (t > 0.001 && t < 999999.99) {
            return true;
        }
    }
    return false;
}

bool WritePpm(const char* path, unsigned width, unsigned height,
              const std::vector<std::uint8_t>& rgb) {
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3u) {
        return false;
    }
    // Written beside the target and renamed, so a failed write leaves no half picture.
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fprintf(file, "P6\n%u %u\n255\n", width, height) > 0 &&
                         std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // Closing flushes buffered data, so a full disk may show up only here. It is done even after a
    // failed write, to release the file.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace reference
