#include "scene/CSceneObject.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "maths/CCorrectMaths.h"
#include "scene/CRandom.h"

namespace {

// The whole part of a non-negative amount as a colour byte. The plain conversion to unsigned
// is undefined below zero and for NaN; those give 0, and the byte constructor saturates above.
int WholeByteAmount(double amount) {
    if (!(amount > 0.0)) {
        return 0;
    }
    if (amount >= 256.0) {
        return 256;
    }
    return static_cast<int>(amount);
}

// The whole part of `value` as an int, truncated toward zero. Outside the int range, and for NaN,
// the plain conversion is undefined, and scene files can put hit points that far out; there it
// gives INT_MIN, as the processor's own truncating conversion does, so that no picture changes.
int TruncatedInt(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int>(value);
    }
    return std::numeric_limits<int>::min();
}

}  // namespace

CSceneObject::CSceneObject() : m_state(&CPatternState::GetDefault()) {}

CSceneObject::CSceneObject(const CSceneObject& object)
    : CObject(),
      m_colour(object.m_colour),
      m_state(object.m_state == &CPatternState::GetDefault() ? object.m_state
                                                             : new CPatternState(*object.m_state)),
      m_pattern(object.m_pattern) {}

CSceneObject::~CSceneObject() {
    CPatternState::Release(m_state);
}

CPatternState& CSceneObject::OwnPatternState() {
    if (m_state == &CPatternState::GetDefault() || m_state->IsShared()) {
        const CPatternState* shared = m_state;
        m_state = new CPatternState(*shared);
        CPatternState::Release(shared);
    }
    // Made by this object, or left to it alone by the others, so that it may change it.
    return const_cast<CPatternState&>(*m_state);
}

void CSceneObject::SetRandom(CRandom* random) {
    if (random != m_state->m_random) {
        OwnPatternState().m_random = random;
    }
}

CSceneObject* CSceneObject::Clone() const {
    return new CSceneObject(*this);
}

CColour CSceneObject::TileColour(double x, double /*y*/, double z) {
    const CPatternState& state = *m_state;
    if (!state.m_tilesEnabled) {
        return CColour();
    }
    const double ax = x < 0.0 ? -x : x;
    const double az = z < 0.0 ? -z : z;
    // Both remainders at once, so that the two divisions overlap; the spacing is positive, so
    // the one along x, needed only off a line along z, is harmless to have.
    const int rz = TruncatedInt(az) % state.m_tileSpacing;
    const int rx = TruncatedInt(ax) % state.m_tileSpacing;
    if (static_cast<float>(rz) >= 3.0f) {
        return static_cast<float>(rx) >= 3.0f ? state.m_tileColour : state.m_lineColour;
    }
    return state.m_lineColour;
}

CColour CSceneObject::NoiseColour(double x, double y, double z) {
    const double e = Noise(x * 0.01, y * 0.005, z * 0.005);
    const double v = e * 7.0 + (x + 15000.0) * 0.02;
    const double m = static_cast<double>(TruncatedInt(v) % 17);
    double t;
    if (m < 4.0) {
        t = Noise(x * 0.014285714285714285, y * 0.02, z * 0.02) * 0.2 + 0.7;
    } else if (m >= 9.0 && m < 12.0) {
        t = (Noise(x * 0.01, y * 0.01, z * 0.01) + 1.0) * 0.2;
    } else {
        // Reached only with v in the int range (INT_MIN leaves a negative m), so 17 k fits.
        const double f = v - static_cast<double>(17 * TruncatedInt(v * 0.058823529411764705));
        const int j = std::abs(TruncatedInt(f - 10.5));
        t = Noise(x * 0.01, y * 0.01, z * 0.01) * 0.2 + static_cast<double>(j) * 0.1538462 * 0.3 +
            0.4;
    }
    return CColour(WholeByteAmount(t * 0.9), WholeByteAmount(t * 0.8), WholeByteAmount(t * 0.6));
}

CColour CSceneObject::WoodColour(double x, double y, double z) {
    const CColour surface = GetColour();
    // The rings' colours are left behind in the object: the first evaluation gives it a state
    // of its own (a worker's copy is made with one, see KeepsTraceState).
    CPatternState& state = OwnPatternState();
    state.m_darkColour =
        CColour(surface.GetRed() >> 1, surface.GetGreen() >> 1, surface.GetBlue() >> 1);
    state.m_brightColour =
        CColour(surface.GetRed() << 1, surface.GetGreen() << 1, surface.GetBlue() << 1);

    const double r = std::sqrt(x * x + z * z);
    // Close to the z = 0 slab the angle is fixed, just short of a right angle.
    const double a =
        (z < state.m_axisEpsilon && z > -state.m_axisEpsilon) ? 1.5705 : CCorrectMaths::Atan2(x, z);
    const double v = r + 2.0 * CCorrectMaths::Sin(y * 0.001 + a * 20000.0);
    const int ring = TruncatedInt(v) % state.m_ringPeriod;
    return ring >= state.m_ringThreshold ? state.m_brightColour : state.m_darkColour;
}

CString CSceneObject::GetName() {
    return m_state->m_name;
}

void CSceneObject::SetName(CString name) {
    if (name != m_state->m_name) {
        OwnPatternState().m_name = std::move(name);
    }
}

void CSceneObject::GetBodyText(CString& text) {
    text = u"Error\n\n";
}

void CSceneObject::GetHeaderText(CString& text) {
    text = u"Unknown";
}

CVector CSceneObject::NormalAt(CVector /*point*/) {
    return CVector(0.0, 0.0, 0.0);
}

void CSceneObject::SetColour(CColour colour) {
    m_colour = colour;
}

double CSceneObject::Intersect(const CRay& /*ray*/) {
    return 0.0;
}

CColour CSceneObject::ColourAt(double x, double y, double z) {
    // Every selected pattern is evaluated, in the order wood, tiles, noise, and the last one
    // decides: its colour is returned as it is, with no copy of the material colour first.
    // The patterns it overrides still run, since the wood rings leave their colours behind.
    const CColour& material = GetColour();
    const bool wood = (m_pattern & PATTERN_WOOD) != 0;
    const bool tiles = (m_pattern & PATTERN_TILES) != 0;
    if ((m_pattern & PATTERN_NOISE) != 0) {
        if (wood) {
            WoodColour(x, y, z);
        }
        if (tiles) {
            TileColour(x, y, z);
        }
        return NoiseColour(x, y, z);
    }
    if (tiles) {
        if (wood) {
            WoodColour(x, y, z);
        }
        return TileColour(x, y, z);
    }
    if (wood) {
        return WoodColour(x, y, z);
    }
    return material;
}

CColour& CSceneObject::GetColour() {
    return m_colour;
}

double CSceneObject::GetAmbient() {
    return m_state->m_material.m_ambient;
}

double CSceneObject::GetDiffuse() {
    return m_state->m_material.m_diffuse;
}

double CSceneObject::GetDiffuseExponent() {
    return m_state->m_material.m_diffuseExponent;
}

double CSceneObject::GetSpecular() {
    return m_state->m_material.m_specular;
}

double CSceneObject::GetSpecularExponent() {
    return m_state->m_material.m_specularExponent;
}

double CSceneObject::GetReflectance() {
    return m_state->m_material.m_reflectance;
}

void CSceneObject::SetMaterial(double ambient, double diffuse, double diffuseExponent,
                               double specular, double specularExponent, double reflectance) {
    CMaterial material;
    material.m_ambient = ambient;
    material.m_diffuse = diffuse;
    material.m_diffuseExponent = diffuseExponent;
    material.m_specular = specular;
    material.m_specularExponent = specularExponent;
    material.m_reflectance = reflectance;
    if (material.IsSameAs(m_state->m_material)) {
        return;
    }
    if (m_state == &CPatternState::GetDefault()) {
        // What a scene builder does to each new object: share the block of those before it.
        m_state = CPatternState::Shared(material);
        return;
    }
    OwnPatternState().m_material = material;
}

double CSceneObject::Noise(double p, double q, double w) {
    CRandom* const random = m_state->m_random;
    const int n = (random != nullptr ? random->Next() : std::rand()) % 40;
    return static_cast<double>(n) * ((p + q) + w);
}
