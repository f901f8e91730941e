#include "render/CTracer.h"

#include <cassert>
#include <cmath>
#include <cstddef>

#include "scene/CPlane.h"
#include "scene/CSphere.h"

namespace {

// An intersection distance counts only strictly above this.
constexpr double kHitThreshold = 0.001;
// A hit must be strictly nearer than this.
constexpr double kFarAway = 999999.99;

}  // namespace

CTracer::~CTracer() {
    for (CSceneObject* object : m_objects) {
        delete object;
    }
    // The table holds its light more than once; each distinct light goes once.
    for (std::size_t i = 0; i < m_lights.size(); ++i) {
        CLight* light = m_lights[i];
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) {
            seen = m_lights[j] == light;
        }
        if (!seen) {
            delete light;
        }
    }
}

void CTracer::Render(unsigned width, unsigned height, CRect region, CDC* dc) {
    // One render per context: a second would overwrite the light it owns.
    assert(m_lights.empty());
    m_nWidth = width;
    m_nHeight = height;
    m_background = CColour(175, 200, 255);
    const float aspect = static_cast<float>(m_nWidth) / static_cast<float>(m_nHeight);

    CSphere* sphere1 = new CSphere(30.0f, 0.0f, 0.0f, 25.0f);
    sphere1->SetColour(CColour(220, 100, 100));
    sphere1->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);

    CSphere* sphere2 = new CSphere(-37.5f, -15.0f, -15.5f, 15.0f);
    sphere2->SetColour(CColour(120, 200, 220));
    sphere2->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.75);

    CSphere* sphere3 = new CSphere(5.5f, -42.5f, 5.0f, 17.5f);
    sphere3->SetColour(CColour(229, 220, 0));
    // The highlight exponent really is 0.85: a broad, dull sheen.
    sphere3->SetMaterial(0.9, 0.8, 20.0, 0.9, 0.85, 0.0);

    CSphere* sphere4 = new CSphere(100.5, -4.0, 50.5, 25.0, CSceneObject::PATTERN_WOOD);
    sphere4->SetColour(CColour(229, 220, 0));
    sphere4->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);

    CPlane* floor = new CPlane(0.0f, 1.0f, 0.0f, -50.0f, CSceneObject::PATTERN_TILES);
    floor->SetColour(CColour(150, 175, 150));
    floor->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.65);

    CLight* light = new CLight(CVector(-65.0, 50.0, 100.0));
    light->SetColour(CColour(1.0f, 1.0f, 1.0f));

    // Each at the head: the list runs floor, sphere 4, 3, 2, 1.
    m_objects.AddHead(sphere1);
    m_objects.AddHead(sphere2);
    m_objects.AddHead(sphere3);
    m_objects.AddHead(sphere4);
    m_objects.AddHead(floor);

    // The one light twice: shading visits all entries but the last.
    m_lights.resize(1);
    m_lights[0] = light;
    m_lights.push_back(light);

    const CCamera camera(CVector(0.0, static_cast<double>(-0.05f), 1.0), CVector(0.0, -5.0, -110.0),
                         CVector(1.0, 0.0, 0.0), CVector(0.0, static_cast<double>(aspect), 0.0));

    const unsigned top = static_cast<unsigned>(region.top);
    const unsigned bottom = static_cast<unsigned>(region.bottom);
    const unsigned left = static_cast<unsigned>(region.left);
    const unsigned right = static_cast<unsigned>(region.right);
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned x = left; x < right; ++x) {
            m_nDepth = 0;
            CRay ray;
            CColour colour;
            MakeRay(static_cast<int>(y), static_cast<int>(x), &ray, camera);
            ++m_rayCounts.m_nPrimary;
            TraceRay(ray, &colour);
            WritePixel(static_cast<int>(x), static_cast<int>(y), colour, dc);
        }
    }
}

void CTracer::MakePrimaryRay(int row, int column, CRay* ray, CCamera camera) {
    MakeRay(row, column, ray, camera);
}

void CTracer::MakeRay(int row, int column, CRay* ray, const CCamera& camera) const {
    assert(ray != nullptr);
    const double width = static_cast<double>(m_nWidth);
    const double height = static_cast<double>(m_nHeight);
    // The row is centred on half the width and the column on half the height.
    const double v = (static_cast<double>(row) - width * 0.5) / width;
    const double w = (static_cast<double>(column) - height * 0.5) / height;

    // Vertical step × v plus horizontal step × w, added to the view direction, component by
    // component; the camera itself is left as it is.
    const CVector& vertical = camera.m_vertical;
    const CVector& horizontal = camera.m_horizontal;
    const CVector& view = camera.m_direction;
    CVector direction(view.GetX() + (vertical.GetX() * v + horizontal.GetX() * w),
                      view.GetY() + (vertical.GetY() * v + horizontal.GetY() * w),
                      view.GetZ() + (vertical.GetZ() * v + horizontal.GetZ() * w));
    direction.Normalise();

    ray->m_origin = camera.m_eye;
    ray->m_direction = direction;
}

bool CTracer::Trace(CRay ray, CColour* colour) {
    return TraceRay(ray, colour);
}

bool CTracer::TraceRay(const CRay& ray, CColour* colour) {
    assert(colour != nullptr);
    *colour = m_background;
    if (m_objects.IsEmpty()) {
        return false;
    }

    double nearest = kFarAway;
    CSceneObject* hit = nullptr;
    for (CSceneObject* object : m_objects) {
        const double t = object->Intersect(ray);
        // Strict: of two objects at the same distance the one nearer the head wins.
        if (t > kHitThreshold && t < nearest) {
            nearest = t;
            hit = object;
        }
    }
    if (hit == nullptr) {
        return false;
    }

    const CVector& origin = ray.m_origin;
    const CVector& direction = ray.m_direction;
    const CVector point(origin.GetX() + nearest * direction.GetX(),
                        origin.GetY() + nearest * direction.GetY(),
                        origin.GetZ() + nearest * direction.GetZ());
    CVector normal = hit->NormalAt(point);
    // Shade every surface from the side the ray arrives on.
    if (normal.Dot(direction) > 0.0) {
        -normal;
    }
    ShadeHit(hit, ray, normal, point, colour);
    return true;
}

void CTracer::Shade(CSceneObject* object, CRay ray, CVector normal, CVector point,
                    CColour* colour) {
    ShadeHit(object, ray, normal, point, colour);
}

void CTracer::ShadeHit(CSceneObject* object, const CRay& ray, const CVector& normal,
                       const CVector& point, CColour* colour) {
    assert(object != nullptr);
    assert(colour != nullptr);
    assert(m_nDepth >= 0 && m_nDepth <= kMaxDepth);
    const CVector& direction = ray.m_direction;
    const double px = point.GetX();
    const double py = point.GetY();
    const double pz = point.GetZ();

    // The mirror direction; normalised later, once per light pass.
    const double k = 2.0 * direction.Dot(normal);
    CRay reflection;
    reflection.m_origin = point;
    reflection.m_direction =
        CVector(direction.GetX() - k * normal.GetX(), direction.GetY() - k * normal.GetY(),
                direction.GetZ() - k * normal.GetZ());

    // One surface colour lookup per channel: patterns may have side effects.
    const double ambient = object->GetAmbient();
    double red = static_cast<double>(object->ColourAt(px, py, pz).GetRedLevel()) * ambient;
    double green = static_cast<double>(object->ColourAt(px, py, pz).GetGreenLevel()) * ambient;
    double blue = static_cast<double>(object->ColourAt(px, py, pz).GetBlueLevel()) * ambient;

    CRay shadowRay;
    // The last entry repeats the first light, so it is not visited.
    const std::size_t lightCount = m_lights.size();
    for (std::size_t i = 0; i + 1 < lightCount; ++i) {
        CLight* light = m_lights[i];
        if (light != nullptr) {
            const double distance = light->MakeShadowRay(point, &shadowRay);
            const CColour lightColour =
                light->Illumination(object, shadowRay, distance, m_objects, this);
            // The light tests its shadow ray against the objects at depth 0 only.
            m_rayCounts.m_nShadow += m_nDepth == 0 ? 1 : 0;
            const float lr = lightColour.GetRedLevel();
            const float lg = lightColour.GetGreenLevel();
            const float lb = lightColour.GetBlueLevel();
            // A blocked or black light adds nothing, not even a reflection.
            if (lr != 0.0f || lg != 0.0f || lb != 0.0f) {
                const CVector& toLight = shadowRay.m_direction;

                const double diffuseCosine = normal.Dot(toLight);
                if (diffuseCosine > 0.0 && object->GetDiffuse() > 0.0) {
                    const double f = object->GetDiffuse() *
                                     std::pow(diffuseCosine, object->GetDiffuseExponent());
                    // Surface by light in single precision, then widened.
                    red += static_cast<double>(object->ColourAt(px, py, pz).GetRedLevel() * lr) * f;
                    green +=
                        static_cast<double>(object->ColourAt(px, py, pz).GetGreenLevel() * lg) * f;
                    blue +=
                        static_cast<double>(object->ColourAt(px, py, pz).GetBlueLevel() * lb) * f;
                }

                reflection.m_direction.Normalise();
                const double specularCosine = reflection.m_direction.Dot(toLight);
                if (specularCosine > 0.0 && object->GetSpecular() > 0.0) {
                    const double f = object->GetSpecular() *
                                     std::pow(specularCosine, object->GetSpecularExponent());
                    red += static_cast<double>(lr) * f;
                    green += static_cast<double>(lg) * f;
                    blue += static_cast<double>(lb) * f;
                }

                // At the depth bound the mirror term is left out, so that mirrors facing each
                // other still end; the built-in scene never comes near it.
                const double reflectance = object->GetReflectance();
                if (reflectance > 0.0 && m_nDepth < kMaxDepth) {
                    CColour reflected;
                    ++m_nDepth;
                    ++m_rayCounts.m_nReflection;
                    TraceRay(reflection, &reflected);
                    red += static_cast<double>(reflected.GetRedLevel()) * reflectance;
                    green += static_cast<double>(reflected.GetGreenLevel()) * reflectance;
                    blue += static_cast<double>(reflected.GetBlueLevel()) * reflectance;
                    --m_nDepth;
                }
            }
        }
        *colour =
            CColour(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
    }
}

void CTracer::WritePixel(int x, int y, CColour colour, CDC* dc) {
    if (dc != nullptr) {
        dc->SetPixel(x, y, colour.GetColorRef());
    }
}

void CTracer::SetSize(unsigned width, unsigned height) {
    m_nWidth = width;
    m_nHeight = height;
}
