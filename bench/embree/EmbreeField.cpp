// Traces a scene file's spheres and planes with Embree, in the ray tree vemblo-render traces
// (camera rays, shadow rays from the camera's hits, a mirror ray for every light that reaches a
// reflecting hit, 16 deep at most), without shading: the practical limit of tracing the same
// rays on this processor, for bench/embree/compare.py. Embree's spheres are single precision.
//
//     vemblo_embree_field SCENE [THREADS]
//
// Prints the build and trace times in seconds and the rays traced by kind.
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scenefile/CSceneReader.h"

namespace {

// Start of the valid stretch of camera, mirror and shadow rays. A ray that leaves a surface begins
// on it, so without this gap rounding could make it hit that same surface again at a distance near
// zero.
constexpr float kThreshold = 0.001f;
// Reach of camera and mirror rays: a surface further off than this counts as a miss and ends that
// branch of the tree.
constexpr float kFarAway = 999999.99f;
// The camera ray has depth 0 and a hit sends mirror rays only while its depth is below this, so
// the deepest ray traced has exactly this depth.
constexpr int kMaxDepth = CTracer::kMaxDepth;
// Planes become two triangles this far across: far beyond any field's eye and light.
constexpr float kPlaneHalfSide = 1.0e6f;

struct SVec {
    float x;
    float y;
    float z;
};

SVec Sub(SVec a, SVec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(SVec a, SVec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
SVec Scale(SVec a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
// A zero vector gives 1/0, which is infinite, and infinity times 0 is NaN, so the result has no
// finite part. AddPlane relies on that to spot a plane without a usable normal.
SVec Unit(SVec a) {
    return Scale(a, 1.0f / std::sqrt(Dot(a, a)));
}
SVec Cross(SVec a, SVec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
SVec FromVector(const CVector& v) {
    return {static_cast<float>(v.GetX()), static_cast<float>(v.GetY()),
            static_cast<float>(v.GetZ())};
}

// What a hit needs: the sphere's centre (for its normal) or the plane's normal, and whether
// the surface reflects.
struct SSurface {
    // Picks the meaning of m_point: a centre, from which the normal is worked out at each hit, or
    // a normal that holds for the whole plane.
    bool m_sphere;
    SVec m_point;  // centre or unit normal
    bool m_reflects;
};

// Each thread counts in an SCounts of its own, and Trace adds them up after the threads have
// joined.
struct SCounts {
    std::uint64_t m_primary = 0;
    std::uint64_t m_shadow = 0;
    std::uint64_t m_reflection = 0;
};

// A plane is one-sided, as its Intersect is: a ray counts only going the way its unit normal
// (the geometry's user data) points, by more than 0.001; the rest pass through.
void OneSidedPlane(const RTCFilterFunctionNArguments* args) {
    const auto* normal = static_cast<const SVec*>(args->geometryUserPtr);
    for (unsigned i = 0; i < args->N; ++i) {
        const SVec direction = {RTCRayN_dir_x(args->ray, args->N, i),
                                RTCRayN_dir_y(args->ray, args->N, i),
                                RTCRayN_dir_z(args->ray, args->N, i)};
        // Clearing the valid entry makes Embree go on as if the plane were not there. With normal
        // (0, 1, 0), direction (0, 0.6, 0.8) gives 0.6 and is kept, while (0, -0.6, 0.8) gives
        // -0.6 and passes through. The negated test also drops a NaN product, which a plain "<="
        // would keep.
        if (args->valid[i] != 0 && !(Dot(*normal, direction) > 0.001f)) {
            args->valid[i] = 0;
        }
    }
}

// Build has to run once before Trace, which only reads what Build made and so can share it between
// threads. The CScene is held by reference and must outlive this object, since tracing still takes
// the size, the camera and the lights from it.
class CEmbreeField {
public:
    explicit CEmbreeField(const CScene& scene) : m_scene(scene) {}
    ~CEmbreeField() {
        // Both handles are null if Build never ran. The scene goes before the device it was
        // created on.
        if (m_rtcScene != nullptr) {
            rtcReleaseScene(m_rtcScene);
        }
        if (m_device != nullptr) {
            rtcReleaseDevice(m_device);
        }
    }

    // Planes are attached one by one as the loop meets them, while spheres are gathered first,
    // because their shared vertex buffer needs its size up front.
    void Build(unsigned threads) {
        // Limits the threads Embree uses for its own building, so that the build time answers to
        // the same thread count as the trace.
        const std::string config = "threads=" + std::to_string(threads);
        m_device = rtcNewDevice(config.c_str());
        m_rtcScene = rtcNewScene(m_device);
        std::vector<std::pair<SVec, float>> spheres;
        std::vector<SSurface> sphereSurfaces;
        for (CSceneObject* object : m_scene.GetObjects()) {
            const bool reflects = object->GetReflectance() > 0.0;
            // typeid matches the exact class only: an object of any other class, even one derived
            // from CSphere or CPlane, is left out of the Embree scene.
            if (typeid(*object) == typeid(CSphere)) {
                const auto* sphere = static_cast<const CSphere*>(object);
                spheres.emplace_back(FromVector(sphere->GetCentre()), sphere->GetRadius());
                sphereSurfaces.push_back({true, FromVector(sphere->GetCentre()), reflects});
            } else if (typeid(*object) == typeid(CPlane)) {
                AddPlane(*static_cast<const CPlane*>(object), reflects);
            }
        }
        if (!spheres.empty()) {
            // All spheres share one geometry, in which Embree numbers them by their place in the
            // buffer. The primID of a hit is therefore the index into m_sphereSurfaces, and both
            // lists must keep the same order.
            RTCGeometry geometry = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
            auto* vertices = static_cast<float*>(
                rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                                        4 * sizeof(float), spheres.size()));
            for (std::size_t i = 0; i < spheres.size(); ++i) {
                // Four floats a sphere, centre then radius: sphere 2 fills elements 8 to 11, with
                // its radius in 11.
                vertices[4 * i] = spheres[i].first.x;
                vertices[4 * i + 1] = spheres[i].first.y;
                vertices[4 * i + 2] = spheres[i].first.z;
                vertices[4 * i + 3] = spheres[i].second;
            }
            rtcCommitGeometry(geometry);
            m_sphereGeometry = rtcAttachGeometry(m_rtcScene, geometry);
            // The scene keeps its own reference from attaching, so only the local one is dropped
            // here and the geometry lives on with the scene.
            rtcReleaseGeometry(geometry);
            m_sphereSurfaces = std::move(sphereSurfaces);
        }
        // Builds the acceleration structure over everything attached above. Rays may be traced
        // only after this commit.
        rtcCommitScene(m_rtcScene);
    }

    SCounts Trace(unsigned threads) {
        const unsigned width = m_scene.GetWidth();
        const unsigned height = m_scene.GetHeight();
        // Hands out rows on demand, so a thread that drew cheap rows takes more of them instead of
        // waiting for the others.
        std::atomic<unsigned> nextRow{0};
        std::vector<SCounts> counts(threads);
        auto work = [&](unsigned thread) {
            // The tracer serves only to make the camera rays, for which it gets an empty scene of
            // the same size and the real scene's camera. The objects are looked up in Embree's
            // scene alone.
            CScene copy;
            copy.SetSize(width, height);
            CTracer tracer(copy);
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            SCounts& mine = counts[thread];
            // The atomic increment returns the old value, so no two threads get the same row. With
            // a height of 320 the values 0 to 319 are traced, and each thread stops at its first
            // value of 320 or more.
            for (unsigned row = nextRow++; row < height; row = nextRow++) {
                for (unsigned column = 0; column < width; ++column) {
                    CRay ray;
                    tracer.MakePrimaryRay(static_cast<int>(row), static_cast<int>(column), &ray,
                                          m_scene.GetCamera());
                    ++mine.m_primary;
                    TraceRay(context, FromVector(ray.m_origin), FromVector(ray.m_direction), 0,
                             mine);
                }
            }
        };
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < threads; ++i) {
            workers.emplace_back(work, i);
        }
        // The calling thread does a share itself, so 4 threads means 3 started ones and this one.
        work(0);
        for (std::thread& worker : workers) {
            worker.join();
        }
        SCounts total;
        for (const SCounts& c : counts) {
            total.m_primary += c.m_primary;
            total.m_shadow += c.m_shadow;
            total.m_reflection += c.m_reflection;
        }
        return total;
    }

private:
    void AddPlane(const CPlane& plane, bool reflects) {
        const SVec normal = Unit(FromVector(plane.GetNormal()));
        // A zero normal has become NaN in Unit; such a plane is left out, as its corners would be
        // NaN too.
        if (!std::isfinite(normal.x)) {
            return;
        }
        // The point of the plane nearest the origin, and two directions within it.
        const SVec centre = Scale(normal, static_cast<float>(plane.GetOffset()));
        // The helper axis must not run nearly parallel to the normal, or their cross product would
        // shrink towards zero. For normal (1, 0, 0) the y axis is taken, and the cross product is
        // (0, 0, 1).
        const SVec helper =
            std::fabs(normal.x) < 0.9f ? SVec{1.0f, 0.0f, 0.0f} : SVec{0.0f, 1.0f, 0.0f};
        // u and v are at right angles and each reaches from the centre to the middle of a side, so
        // the square measures twice kPlaneHalfSide along each side.
        const SVec u = Scale(Unit(Cross(normal, helper)), kPlaneHalfSide);
        const SVec v = Scale(Unit(Cross(normal, u)), kPlaneHalfSide);
        RTCGeometry geometry = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 4));
        const SVec corners[4] = {
            {centre.x - u.x - v.x, centre.y - u.y - v.y, centre.z - u.z - v.z},
            {centre.x + u.x - v.x, centre.y + u.y - v.y, centre.z + u.z - v.z},
            {centre.x + u.x + v.x, centre.y + u.y + v.y, centre.z + u.z + v.z},
            {centre.x - u.x + v.x, centre.y - u.y + v.y, centre.z - u.z + v.z}};
        for (int i = 0; i < 4; ++i) {
            vertices[3 * i] = corners[i].x;
            vertices[3 * i + 1] = corners[i].y;
            vertices[3 * i + 2] = corners[i].z;
        }
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), 2));
        // The corners go round the square, so the two triangles share the diagonal from corner 0
        // to corner 2 and cover it without overlapping.
        const unsigned quad[6] = {0, 1, 2, 0, 2, 3};
        std::copy(quad, quad + 6, indices);
        // Embree keeps the bare pointer given as user data. Holding each normal in its own
        // allocation keeps that address fixed when the vector grows.
        m_planeNormals.push_back(std::make_unique<SVec>(normal));
        rtcSetGeometryUserData(geometry, m_planeNormals.back().get());
        // Set for both kinds of query: the first serves camera and mirror rays, the second shadow
        // rays, so a plane is one-sided for shadows as well.
        rtcSetGeometryIntersectFilterFunction(geometry, &OneSidedPlane);
        rtcSetGeometryOccludedFilterFunction(geometry, &OneSidedPlane);
        rtcCommitGeometry(geometry);
        const unsigned id = rtcAttachGeometry(m_rtcScene, geometry);
        rtcReleaseGeometry(geometry);
        // The list is indexed by the geometry id that Embree returns, so it grows to fit that id
        // rather than by one entry a plane.
        if (m_planeSurfaces.size() <= id) {
            m_planeSurfaces.resize(id + 1);
        }
        m_planeSurfaces[id] = {false, normal, reflects};
    }

    // Follows one ray and, by calling itself, the whole tree below it. The caller has already
    // counted this ray; here only the shadow and mirror rays it gives rise to are added.
    void TraceRay(RTCIntersectContext& context, SVec origin, SVec direction, int depth,
                  SCounts& counts) const {
        RTCRayHit hit{};
        hit.ray.org_x = origin.x;
        hit.ray.org_y = origin.y;
        hit.ray.org_z = origin.z;
        hit.ray.dir_x = direction.x;
        hit.ray.dir_y = direction.y;
        hit.ray.dir_z = direction.z;
        hit.ray.tnear = kThreshold;
        hit.ray.tfar = kFarAway;
        hit.ray.mask = ~0u;
        // Embree leaves this field alone on a miss, so it must hold the invalid id beforehand for
        // the test below to work.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(m_rtcScene, &context, &hit);
        if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
            return;
        }
        // On a hit Embree has shortened tfar to the hit's distance, measured in lengths of the
        // direction vector.
        const SVec point = {origin.x + hit.ray.tfar * direction.x,
                            origin.y + hit.ray.tfar * direction.y,
                            origin.z + hit.ray.tfar * direction.z};
        const SSurface& surface = hit.hit.geomID == m_sphereGeometry
                                      ? m_sphereSurfaces[hit.hit.primID]
                                      : m_planeSurfaces[hit.hit.geomID];
        SVec normal = surface.m_sphere ? Unit(Sub(point, surface.m_point)) : surface.m_point;
        if (Dot(normal, direction) > 0.0f) {
            normal = Scale(normal, -1.0f);
        }
        // Mirrors the direction about the surface: (0, 0.6, 0.8) on normal (0, -1, 0) has product
        // -0.6 and becomes (0, -0.6, 0.8).
        const SVec mirror = Unit(Sub(direction, Scale(normal, 2.0f * Dot(direction, normal))));
        const std::vector<CLight*>& lights = m_scene.GetLights();
        // Goes over all lights but the last in the list. Written as i + 1 < size, the test also
        // holds for an empty list, where size - 1 would wrap round.
        for (std::size_t i = 0; i + 1 < lights.size(); ++i) {
            // Only hits of camera rays test for shadow. Deeper down every light visited counts as
            // reaching the hit, so a reflecting hit with two such lights sends the same mirror ray
            // twice.
            bool lit = true;
            if (depth == 0) {
                const SVec toLight = Sub(FromVector(lights[i]->GetPosition()), point);
                const float distance = std::sqrt(Dot(toLight, toLight));
                const SVec unit = Scale(toLight, 1.0f / distance);
                RTCRay shadow{};
                shadow.org_x = point.x;
                shadow.org_y = point.y;
                shadow.org_z = point.z;
                shadow.dir_x = unit.x;
                shadow.dir_y = unit.y;
                shadow.dir_z = unit.z;
                shadow.tnear = kThreshold;
                // The direction has unit length, so this ends the ray at the light, and objects
                // behind the light cast no shadow.
                shadow.tfar = distance;
                shadow.mask = ~0u;
                ++counts.m_shadow;
                rtcOccluded1(m_rtcScene, &context, &shadow);
                lit = shadow.tfar >= 0.0f;  // Embree sets tfar to -inf when blocked
            }
            if (lit && surface.m_reflects && depth < kMaxDepth) {
                ++counts.m_reflection;
                TraceRay(context, point, mirror, depth + 1, counts);
            }
        }
    }

    const CScene& m_scene;
    RTCDevice m_device = nullptr;
    RTCScene m_rtcScene = nullptr;
    unsigned m_sphereGeometry = RTC_INVALID_GEOMETRY_ID;
    std::vector<SSurface> m_sphereSurfaces;
    std::vector<SSurface> m_planeSurfaces;
    std::vector<std::unique_ptr<SVec>> m_planeNormals;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SCENE [THREADS]\n", argv[0]);
        return 2;
    }
    const unsigned threads = argc == 3 ? static_cast<unsigned>(std::stoul(argv[2]))
                                       : std::thread::hardware_concurrency();
    std::string error;
    const std::unique_ptr<CScene> scene = CSceneReader::ReadFile(argv[1], &error);
    if (scene == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    CEmbreeField field(*scene);
    // The clock starts after the file is read. The build time covers creating the device and
    // filling the buffers as well as the commit.
    const auto start = std::chrono::steady_clock::now();
    field.Build(threads);
    const auto built = std::chrono::steady_clock::now();
    const SCounts counts = field.Trace(threads);
    const auto traced = std::chrono::steady_clock::now();
    std::printf(
        "build: %.6f s\ntrace: %.6f s\nrays traced: %llu (%llu primary, %llu shadow, %llu "
        "reflection)\n",
        std::chrono::duration<double>(built - start).count(),
        std::chrono::duration<double>(traced - built).count(),
        static_cast<unsigned long long>(counts.m_primary + counts.m_shadow + counts.m_reflection),
        static_cast<unsigned long long>(counts.m_primary),
        static_cast<unsigned long long>(counts.m_shadow),
        static_cast<unsigned long long>(counts.m_reflection));
    return 0;
}
