#include "render/CTracer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "accel/CBvh.h"
#include "render/CBuiltInScene.h"
#include "render/CPacketTracer.h"
#include "render/CSampleGrid.h"
#include "render/CShadingSum.h"
#include "scene/CMesh.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scene/CTriangle.h"

namespace {

// An intersection distance counts only strictly above this.
constexpr double kHitThreshold = 0.001;
// A hit must be strictly nearer than this.
constexpr double kFarAway = 999999.99;

// Whether every surface colour lookup at a point gives the same colour and changes nothing: a
// plain sphere, plane, triangle or mesh whose patterns keep no state (wood keeps its ring colours)
// and draw no random numbers (noise). One lookup then serves every channel and term.
bool HasSteadyColour(CSceneObject* object) {
    // Each class has one type record, since each has a virtual function defined out of line:
    // comparing addresses is enough, and spares the name comparison of unequal types.
    const std::type_info* type = &typeid(*object);
    return (type == &typeid(CSphere) || type == &typeid(CPlane) || type == &typeid(CTriangle) ||
            type == &typeid(CMesh)) &&
           (object->GetPattern() & (CSceneObject::PATTERN_WOOD | CSceneObject::PATTERN_NOISE)) == 0;
}

// Whether two directions are the same bits, so that rays along them are the same computation.
bool SameBits(const CVector& a, const CVector& b) {
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    return bits(a.GetX()) == bits(b.GetX()) && bits(a.GetY()) == bits(b.GetY()) &&
           bits(a.GetZ()) == bits(b.GetZ());
}

}  // namespace

CTracer::CTracer() = default;

CTracer::CTracer(CScene& scene) : m_scene(&scene) {}

CTracer::~CTracer() = default;

void CTracer::SetSceneFixed(bool fixed) {
    m_bSceneFixed = fixed;
    m_bSceneNoted = false;
    m_packets.reset();
}

void CTracer::NoteScene() {
    if (m_bSceneFixed && m_bSceneNoted) {
        return;
    }
    m_bPlainObjects = true;
    for (const CSceneObject* object : m_scene->GetObjects()) {
        const std::type_info* type = object != nullptr ? &typeid(*object) : nullptr;
        m_bPlainObjects = m_bPlainObjects && (type == &typeid(CSphere) || type == &typeid(CPlane));
    }
    m_bSceneNoted = true;
}

void CTracer::Render(unsigned width, unsigned height, CRect region, CDC* dc) {
    BuildScene(width, height);
    NoteScene();
    if (m_bPacketTracing && CPacketTracer::CanTrace(m_ownScene)) {
        // One ray a pixel at scale 1 gives exactly these pixels.
        CPacketTracer(m_ownScene).RenderRegion(*this, 1, 1, region, dc, nullptr);
        return;
    }
    const CCamera& camera = m_ownScene.GetCamera();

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

void CTracer::RenderScaled(unsigned width, unsigned height, unsigned scale, unsigned samples,
                           CRect region, CDC* dc, std::atomic<unsigned>* rowsDone) {
    BuildScene(width, height);
    RenderRegion(scale, samples, region, dc, rowsDone);
}

void CTracer::RenderRegion(unsigned scale, unsigned samples, CRect region, CDC* dc,
                           std::atomic<unsigned>* rowsDone) {
    assert(scale > 0 && samples > 0);
    NoteScene();
    // The packets test every object; a scene with a hierarchy is searched through it instead.
    if (m_bPacketTracing && m_bvh == nullptr &&
        (m_packets != nullptr || CPacketTracer::CanTrace(*m_scene))) {
        if (!m_bSceneFixed) {
            CPacketTracer packets(*m_scene);
            RenderPackets(packets, scale, samples, region, dc, rowsDone);
            return;
        }
        if (m_packets == nullptr) {
            m_packets = std::make_unique<CPacketTracer>(*m_scene);
        }
        RenderPackets(*m_packets, scale, samples, region, dc, rowsDone);
        return;
    }
    const CCamera& camera = m_scene->GetCamera();
    const double nSamples = static_cast<double>(samples) * static_cast<double>(samples);

    const unsigned top = static_cast<unsigned>(region.top);
    const unsigned bottom = static_cast<unsigned>(region.bottom);
    const unsigned left = static_cast<unsigned>(region.left);
    const unsigned right = static_cast<unsigned>(region.right);
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned x = left; x < right; ++x) {
            // The levels are summed in double, in this fixed order, and rounded to bytes once.
            double red = 0.0;
            double green = 0.0;
            double blue = 0.0;
            for (unsigned j = 0; j < samples; ++j) {
                const double row = SampleCoordinate(y, j, samples, scale);
                for (unsigned i = 0; i < samples; ++i) {
                    m_nDepth = 0;
                    CRay ray;
                    CColour colour;
                    MakeRay(row, SampleCoordinate(x, i, samples, scale), &ray, camera);
                    ++m_rayCounts.m_nPrimary;
                    TraceRay(ray, &colour);
                    red += static_cast<double>(colour.GetRedLevel());
                    green += static_cast<double>(colour.GetGreenLevel());
                    blue += static_cast<double>(colour.GetBlueLevel());
                }
            }
            // A level makes its own byte again, so one sample writes the traced colour as is.
            const CColour mean(static_cast<float>(red / nSamples),
                               static_cast<float>(green / nSamples),
                               static_cast<float>(blue / nSamples));
            WritePixel(static_cast<int>(x), static_cast<int>(y), mean, dc);
        }
        if (rowsDone != nullptr) {
            rowsDone->fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void CTracer::RenderPackets(CPacketTracer& packets, unsigned scale, unsigned samples, CRect region,
                            CDC* dc, std::atomic<unsigned>* rowsDone) {
    // The packets keep the camera's fractions of a region's columns, one for each sample across:
    // a very wide region goes in slices of a row, so that what they keep stays small whatever
    // the picture's shape. The rays go in the same order either way.
    const auto width = static_cast<std::uint64_t>(region.right - region.left);
    if (region.right <= region.left || width * samples <= kMaxColumnFractions) {
        packets.RenderRegion(*this, scale, samples, region, dc, rowsDone);
        return;
    }
    const auto sliceWidth = static_cast<std::int32_t>(std::max(1u, kMaxColumnFractions / samples));
    for (std::int32_t y = region.top; y < region.bottom; ++y) {
        for (std::int32_t left = region.left; left < region.right; left += sliceWidth) {
            const std::int32_t right = std::min(region.right, left + sliceWidth);
            // Only the slice that ends the row finishes it.
            packets.RenderRegion(*this, scale, samples, CRect{left, y, right, y + 1}, dc,
                                 right == region.right ? rowsDone : nullptr);
        }
    }
}

CCamera CTracer::BuiltInCamera(unsigned width, unsigned height) {
    return CBuiltInScene::Camera(width, height);
}

double CTracer::SampleCoordinate(unsigned pixel, unsigned sub, unsigned samples, unsigned scale) {
    return CSampleGrid::Coordinate(pixel, sub, samples, scale);
}

void CTracer::BuildScene(unsigned width, unsigned height) {
    // One render per context, and only into its own scene.
    assert(m_scene == &m_ownScene);
    CBuiltInScene::Build(m_ownScene, width, height);
}

void CTracer::MakePrimaryRay(int row, int column, CRay* ray, CCamera camera) {
    // Every int is exactly a double, so this is the fractional form at whole numbers.
    MakeRay(static_cast<double>(row), static_cast<double>(column), ray, camera);
}

void CTracer::MakePrimaryRay(double row, double column, CRay* ray, CCamera camera) {
    MakeRay(row, column, ray, camera);
}

void CTracer::MakeRay(double row, double column, CRay* ray, const CCamera& camera) const {
    assert(ray != nullptr);
    const double width = static_cast<double>(m_scene->GetWidth());
    const double height = static_cast<double>(m_scene->GetHeight());
    // The row is centred on half the width and the column on half the height.
    const double v = (row - width * 0.5) / width;
    const double w = (column - height * 0.5) / height;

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
    NoteScene();
    return TraceRay(ray, colour);
}

bool CTracer::TraceRay(const CRay& ray, CColour* colour) {
    assert(colour != nullptr);
    const CObjectList& objects = m_scene->GetObjects();
    *colour = m_scene->GetBackground();
    if (objects.IsEmpty()) {
        return false;
    }

    double nearest = 0.0;
    CSceneObject* hit = FindNearest(ray, &nearest);
    if (hit == nullptr) {
        return false;
    }
    ShadeNearest(hit, nearest, ray, colour);
    return true;
}

void CTracer::ShadePrimary(const CRay& ray, CSceneObject* hit, double distance,
                           const SCameraHitHints* hints, CColour* colour) {
    assert(colour != nullptr);
    m_nDepth = 0;
    ++m_rayCounts.m_nPrimary;
    *colour = m_scene->GetBackground();
    if (hit != nullptr) {
        m_hints = hints;
        ShadeNearest(hit, distance, ray, colour);
        m_hints = nullptr;
    }
}

void CTracer::ShadeCameraReflection(const CRay& reflection, CSceneObject* hit, double distance,
                                    CColour* colour) {
    assert(colour != nullptr);
    m_nDepth = 1;
    ++m_rayCounts.m_nReflection;
    // As TraceRay goes on once it has found the nearest hit.
    *colour = m_scene->GetBackground();
    if (hit != nullptr) {
        ShadeNearest(hit, distance, reflection, colour);
    }
    m_nDepth = 0;
}

void CTracer::ShadeNearest(CSceneObject* hit, double nearest, const CRay& ray, CColour* colour) {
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
}

CSceneObject* CTracer::FindNearest(const CRay& ray, double* distance) {
    *distance = kFarAway;
    if (m_bvh != nullptr) {
        return m_bvh->FindNearest(ray, m_scene->GetObjects(), distance);
    }
    CSceneObject* hit = nullptr;
    for (CSceneObject* object : m_scene->GetObjects()) {
        const double t = object->Intersect(ray);
        // Strict: of two objects at the same distance the one nearer the head wins.
        if (t > kHitThreshold && t < *distance) {
            *distance = t;
            hit = object;
        }
    }
    return hit;
}

CColour CTracer::LightArriving(CLight* light, CSceneObject* object, const CRay& shadowRay,
                               double distance) {
    if (m_bvh == nullptr) {
        return light->Illumination(object, shadowRay, distance, m_scene->GetObjects(), this);
    }
    // Illumination's rule, with the blockers sought in the hierarchy: points seen in a
    // reflection are never in shadow.
    if (m_nDepth != 0 || !m_bvh->IsBlocked(shadowRay, m_scene->GetObjects(), distance)) {
        return light->GetColour();
    }
    return CColour(0.0f, 0.0f, 0.0f);
}

void CTracer::Shade(CSceneObject* object, CRay ray, CVector normal, CVector point,
                    CColour* colour) {
    NoteScene();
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

    // One surface colour lookup per channel, since patterns may have side effects; where they
    // have none, the one lookup made here stands for all of them.
    const bool steady = HasSteadyColour(object);
    // A colour that changes or draws random numbers makes the trace that reached it one that
    // cannot stand for a repeat of itself.
    m_bChangingReached = m_bChangingReached || !steady;
    CColour surface;
    if (steady) {
        surface = object->ColourAt(px, py, pz);
    }
    auto surfaceAt = [&]() -> const CColour& {
        if (!steady) {
            surface = object->ColourAt(px, py, pz);
        }
        return surface;
    };
    const double ambient = object->GetAmbient();
    double red = static_cast<double>(surfaceAt().GetRedLevel()) * ambient;
    double green = static_cast<double>(surfaceAt().GetGreenLevel()) * ambient;
    double blue = static_cast<double>(surfaceAt().GetBlueLevel()) * ambient;

    // The mirror ray each light's pass traces leaves from the same point at the same depth;
    // once its direction is normalised it keeps the same bits from pass to pass. Where the
    // trace reached nothing that changes or draws random numbers, and the objects' tests have
    // no side effects, a repeat would give the same colour: the last one traced stands for it.
    CVector tracedDirection;
    CColour tracedColour;
    bool traceReusable = false;

    CRay shadowRay;
    // The last entry repeats the first light, so it is not visited.
    const std::vector<CLight*>& lights = m_scene->GetLights();
    const std::size_t lightCount = lights.size();
    for (std::size_t i = 0; i + 1 < lightCount; ++i) {
        CLight* light = lights[i];
        if (light != nullptr) {
            CColour lightColour;
            if (m_nDepth == 0 && m_hints != nullptr && m_hints->m_light == light) {
                // The packet tracer has built this ray and tested it already.
                shadowRay.m_origin = point;
                shadowRay.m_direction = m_hints->m_shadowDirection;
                lightColour = m_hints->m_bBlocked ? CColour(0.0f, 0.0f, 0.0f) : light->GetColour();
            } else {
                const double distance = light->MakeShadowRay(point, &shadowRay);
                lightColour = LightArriving(light, object, shadowRay, distance);
            }
            // The light tests its shadow ray against the objects at depth 0 only.
            m_rayCounts.m_nShadow += m_nDepth == 0 ? 1 : 0;
            const float lr = lightColour.GetRedLevel();
            const float lg = lightColour.GetGreenLevel();
            const float lb = lightColour.GetBlueLevel();
            // A blocked or black light adds nothing, not even a reflection.
            if (lr != 0.0f || lg != 0.0f || lb != 0.0f) {
                const CVector& toLight = shadowRay.m_direction;
                // Nothing is added to the levels after the last light visited, and only their
                // single-precision values are read: there a power that cannot change them need
                // not be computed.
                const bool final = i + 2 == lightCount;

                CShadingSum::SPowerTerm diffuse;
                const double diffuseCosine = normal.Dot(toLight);
                if (diffuseCosine > 0.0 && object->GetDiffuse() > 0.0) {
                    diffuse.m_bAdded = true;
                    diffuse.m_factor = object->GetDiffuse();
                    diffuse.m_cosine = diffuseCosine;
                    diffuse.m_exponent = object->GetDiffuseExponent();
                    // Surface by light in single precision, then widened.
                    diffuse.m_weight[0] = static_cast<double>(surfaceAt().GetRedLevel() * lr);
                    diffuse.m_weight[1] = static_cast<double>(surfaceAt().GetGreenLevel() * lg);
                    diffuse.m_weight[2] = static_cast<double>(surfaceAt().GetBlueLevel() * lb);
                }

                reflection.m_direction.Normalise();
                CShadingSum::SPowerTerm specular;
                const double specularCosine = reflection.m_direction.Dot(toLight);
                if (specularCosine > 0.0 && object->GetSpecular() > 0.0) {
                    specular.m_bAdded = true;
                    specular.m_factor = object->GetSpecular();
                    specular.m_cosine = specularCosine;
                    specular.m_exponent = object->GetSpecularExponent();
                    specular.m_weight[0] = static_cast<double>(lr);
                    specular.m_weight[1] = static_cast<double>(lg);
                    specular.m_weight[2] = static_cast<double>(lb);
                }

                // At the depth bound the mirror term is left out, so that mirrors facing each
                // other still end; the built-in scene never comes near it. It is traced before
                // the powers are summed, which changes nothing: pow has no side effects.
                double mirror[3];
                bool mirrored = false;
                const double reflectance = object->GetReflectance();
                if (reflectance > 0.0 && m_nDepth < kMaxDepth) {
                    CColour reflected;
                    if (traceReusable && SameBits(reflection.m_direction, tracedDirection)) {
                        reflected = tracedColour;
                        ++m_rayCounts.m_nReflectionReused;
                    } else {
                        const bool outer = m_bChangingReached;
                        m_bChangingReached = false;
                        ++m_nDepth;
                        ++m_rayCounts.m_nReflection;
                        TraceRay(reflection, &reflected);
                        --m_nDepth;
                        traceReusable = m_bPlainObjects && !m_bChangingReached;
                        tracedDirection = reflection.m_direction;
                        tracedColour = reflected;
                        m_bChangingReached = outer || m_bChangingReached;
                    }
                    mirror[0] = static_cast<double>(reflected.GetRedLevel()) * reflectance;
                    mirror[1] = static_cast<double>(reflected.GetGreenLevel()) * reflectance;
                    mirror[2] = static_cast<double>(reflected.GetBlueLevel()) * reflectance;
                    mirrored = true;
                }
                if (final && CShadingSum::GetBoundsUsed()) {
                    Open(diffuse);
                    Open(specular);
                }
                double levels[3] = {red, green, blue};
                CShadingSum::Add(levels, diffuse, specular, mirrored ? mirror : nullptr);
                red = levels[0];
                green = levels[1];
                blue = levels[2];
            }
        }
        *colour =
            CColour(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
    }
}

void CTracer::Open(CShadingSum::SPowerTerm& term) {
    if (term.m_bAdded) {
        if (CPowerBound* bound = m_bounds.For(term.m_exponent)) {
            term.m_bOpen = bound->Bound(term.m_cosine, &term.m_upper);
        }
    }
}

void CTracer::WritePixel(int x, int y, CColour colour, CDC* dc) {
    if (dc != nullptr) {
        dc->SetPixel(x, y, colour.GetColorRef());
    }
}
