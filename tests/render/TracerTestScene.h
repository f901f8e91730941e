#pragma once

#include <cstddef>
#include <vector>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "platform/CDC.h"
#include "platform/CRect.h"
#include "render/CCamera.h"
#include "render/CTracer.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSceneObject.h"
#include "scene/CSphere.h"

// Scene pieces shared by the renderer tests. Objects are added to a tracer, which then owns
// them, exactly as the built-in scene's are.
namespace tracer_test {

inline constexpr unsigned kWidth = 200;
inline constexpr unsigned kHeight = 320;

/// The region of the whole built-in picture.
CRect FullRegion();
/// The camera the built-in scene uses for a 200 × 320 image.
CCamera BuiltInCamera();
/// Traces every pixel of the 200 × 320 picture as Render's loop does, on the scene the tracer
/// already holds, into `dc`.
void TracePicture(CTracer& tracer, const CCamera& camera, CDC* dc);

/// The six shading coefficients in the order SetMaterial takes them.
struct SMaterial {
    double ambient = 0.0;
    double diffuse = 0.0;
    double diffuseExponent = 1.0;
    double specular = 0.0;
    double specularExponent = 1.0;
    double reflectance = 0.0;
};

/// Gives `object` its colour and material and adds it at the head of the tracer's list.
void AddObject(CTracer& tracer, CSceneObject* object, const CColour& colour,
               const SMaterial& material);
CSphere* AddSphere(CTracer& tracer, const CVector& centre, float radius, const CColour& colour,
                   const SMaterial& material);
CPlane* AddPlane(CTracer& tracer, float a, float b, float c, float d, const CColour& colour,
                 const SMaterial& material);
/// Stores `light` at entry 0 and appends it again, as the scene builders do.
CLight* AddLightTwice(CTracer& tracer, CLight* light, const CColour& colour);
CLight* AddLightTwice(CTracer& tracer, const CVector& position, const CColour& colour);

/// The colour a ray from `origin` along the (normalised) `direction` sees.
CColour TraceFrom(CTracer& tracer, const CVector& origin, CVector direction);

/** \brief An object met at a fixed distance along every ray, with a fixed normal. */
class CFixedObject : public CSceneObject {
public:
    CFixedObject(double distance, const CVector& normal) : m_distance(distance), m_normal(normal) {}

    double Intersect(const CRay& /*ray*/) override {
        ++m_nIntersects;
        return m_distance;
    }
    CVector NormalAt(CVector /*point*/) override { return m_normal; }

    int GetIntersectCount() const { return m_nIntersects; }

private:
    double m_distance;
    CVector m_normal;
    int m_nIntersects = 0;
};

/** \brief Wraps an object, forwarding everything shading asks of it, and records the deepest
 * reflection depth at which a ray was tested against it. It owns the wrapped object. */
class CDepthProbe : public CSceneObject {
public:
    CDepthProbe(CSceneObject* inner, const CTracer& tracer, int* deepest, long* intersects)
        : m_inner(inner), m_tracer(tracer), m_deepest(deepest), m_intersects(intersects) {}
    ~CDepthProbe() override { delete m_inner; }
    CDepthProbe(const CDepthProbe&) = delete;
    CDepthProbe& operator=(const CDepthProbe&) = delete;

    double Intersect(const CRay& ray) override;
    CVector NormalAt(CVector point) override { return m_inner->NormalAt(point); }
    CColour ColourAt(double x, double y, double z) override { return m_inner->ColourAt(x, y, z); }
    CColour& GetColour() override { return m_inner->GetColour(); }
    double GetAmbient() override { return m_inner->GetAmbient(); }
    double GetDiffuse() override { return m_inner->GetDiffuse(); }
    double GetDiffuseExponent() override { return m_inner->GetDiffuseExponent(); }
    double GetSpecular() override { return m_inner->GetSpecular(); }
    double GetSpecularExponent() override { return m_inner->GetSpecularExponent(); }
    double GetReflectance() override { return m_inner->GetReflectance(); }

private:
    CSceneObject* m_inner;
    const CTracer& m_tracer;
    int* m_deepest;
    long* m_intersects;
};

/// Replaces every object of the tracer's list by a probe around it, keeping the order.
void WrapInProbes(CTracer& tracer, int* deepest, long* intersects);

/** \brief A device context that remembers every pixel it is given, in order. */
class CRecordingDC : public CDC {
public:
    struct SPixel {
        int x;
        int y;
        COLORREF colour;
    };

    COLORREF SetPixel(int x, int y, COLORREF colour) override {
        m_pixels.push_back({x, y, colour});
        return colour;
    }

    const std::vector<SPixel>& GetPixels() const { return m_pixels; }

private:
    std::vector<SPixel> m_pixels;
};

}  // namespace tracer_test
