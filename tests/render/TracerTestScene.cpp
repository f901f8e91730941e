/*
 * Builds small scenes in a tracer and traces them ray by ray, without going through Render.
 * Objects and lights are allocated here and handed over to the tracer's lists; the pointers
 * returned are for looking at or adjusting them, not for deleting. Probes go on last, because an
 * object added after the wrapping is not recorded.
 */
#include "tests/render/TracerTestScene.h"

namespace tracer_test {

CRect FullRegion() {
    return CRect{0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)};
}

CCamera BuiltInCamera() {
    return CTracer::BuiltInCamera(kWidth, kHeight);
}

void TracePicture(CTracer& tracer, const CCamera& camera, CDC* dc) {
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            CRay ray;
            CColour colour;
            // The row comes before the column here, while WritePixel below takes the column first;
            // swapping either pair would transpose the picture.
            tracer.MakePrimaryRay(static_cast<int>(y), static_cast<int>(x), &ray, camera);
            tracer.Trace(ray, &colour);
            tracer.WritePixel(static_cast<int>(x), static_cast<int>(y), colour, dc);
        }
    }
}

void AddObject(CTracer& tracer, CSceneObject* object, const CColour& colour,
               const SMaterial& material) {
    object->SetColour(colour);
    object->SetMaterial(material.ambient, material.diffuse, material.diffuseExponent,
                        material.specular, material.specularExponent, material.reflectance);
    // The newest object becomes the head: adding A and then B leaves the order B, A.
    tracer.GetObjects().AddHead(object);
}

CSphere* AddSphere(CTracer& tracer, const CVector& centre, float radius, const CColour& colour,
                   const SMaterial& material) {
    // The centre is narrowed to float, so a coordinate such as 0.1 reaches the sphere slightly
    // changed.
    CSphere* sphere =
        new CSphere(static_cast<float>(centre.GetX()), static_cast<float>(centre.GetY()),
                    static_cast<float>(centre.GetZ()), radius);
    AddObject(tracer, sphere, colour, material);
    return sphere;
}

CPlane* AddPlane(CTracer& tracer, float a, float b, float c, float d, const CColour& colour,
                 const SMaterial& material) {
    CPlane* plane = new CPlane(a, b, c, d);
    AddObject(tracer, plane, colour, material);
    return plane;
}

CLight* AddLightTwice(CTracer& tracer, CLight* light, const CColour& colour) {
    light->SetColour(colour);
    // The light lands at entries 0 and 1 only if the list was empty before. Both entries are the
    // same pointer, so a later change to the light shows in both, and it may be deleted only once.
    tracer.GetLights().push_back(light);
    tracer.GetLights().push_back(light);
    return light;
}

CLight* AddLightTwice(CTracer& tracer, const CVector& position, const CColour& colour) {
    return AddLightTwice(tracer, new CLight(position), colour);
}

CColour TraceFrom(CTracer& tracer, const CVector& origin, CVector direction) {
    // The direction is a by-value parameter, so normalising it leaves the caller's vector alone.
    direction.Normalise();
    CColour colour;
    tracer.Trace(CRay(origin, direction), &colour);
    return colour;
}

double CDepthProbe::Intersect(const CRay& ray) {
    ++*m_intersects;
    // Keeps a running maximum, so the caller's starting value acts as a floor. All probes made by
    // one WrapInProbes call share both counters, which therefore cover the whole scene rather than
    // one object.
    if (m_tracer.GetDepth() > *m_deepest) {
        *m_deepest = m_tracer.GetDepth();
    }
    return m_inner->Intersect(ray);
}

void WrapInProbes(CTracer& tracer, int* deepest, long* intersects) {
    CObjectList& objects = tracer.GetObjects();
    std::vector<CSceneObject*> headToTail;
    while (!objects.IsEmpty()) {
        headToTail.push_back(objects.RemoveHead());
    }
    // Adding at the head reverses the order, so the walk goes backwards: A, B, C is re-added as C,
    // B, A and reads A, B, C again. Each probe now owns its object, and pointers obtained earlier
    // stay valid as long as the probe lives.
    for (auto it = headToTail.rbegin(); it != headToTail.rend(); ++it) {
        objects.AddHead(new CDepthProbe(*it, tracer, deepest, intersects));
    }
}

}  // namespace tracer_test
