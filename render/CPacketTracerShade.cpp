#include <cmath>
#include <cstddef>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "maths/CCorrectMaths.h"
#include "render/CHitShader.h"
#include "render/CPacketTracer.h"
#include "render/CPowerBound.h"
#include "render/CScene.h"
#include "render/CShadingSum.h"
#include "scene/CSceneObject.h"

void CPacketTracer::ShadeHit(CHitShader& shader, SKernelBatch& batch, std::size_t lane,
                             const SSurface& surface, CSceneObject* object, CRayCounts& counts) {
    // CTracer::ShadeHit for one light, term for term, with the normal, the cosines and the
    // mirror direction from ShadeHits. Only the mirror ray may reach a pattern with side
    // effects, and it is traced here, in the scalar order of the rays.
    const double px = batch.m_pointX[lane];
    const double py = batch.m_pointY[lane];
    const double pz = batch.m_pointZ[lane];
    // The plain classes' own lookup, without dispatch: with tiles the only pattern, ColourAt
    // gives the tile colour itself, which ShadeHits has found where it could.
    const CColour* lookedUp = &surface.m_colour;
    CColour tile;
    if (surface.m_bTileGrid) {
        lookedUp = batch.m_tile[lane] != 0.0 ? &surface.m_tileColour : &surface.m_lineColour;
    } else if (surface.m_bTiles) {
        tile = object->CSceneObject::TileColour(px, py, pz);
        lookedUp = &tile;
    }
    const float sr = lookedUp->GetRedLevel();
    const float sg = lookedUp->GetGreenLevel();
    const float sb = lookedUp->GetBlueLevel();
    const double ambient = surface.m_ambient;
    double red = static_cast<double>(sr) * ambient;
    double green = static_cast<double>(sg) * ambient;
    double blue = static_cast<double>(sb) * ambient;

    if (batch.m_blocked[lane] == 0.0 && m_bLightShines) {
        const float lr = m_lightRed;
        const float lg = m_lightGreen;
        const float lb = m_lightBlue;
        const double diffuseCosine = batch.m_diffuseCosine[lane];
        const double specularCosine = batch.m_specularCosine[lane];
        const bool diffuseAdded = diffuseCosine > 0.0 && surface.m_diffuse > 0.0;
        const bool specularAdded = specularCosine > 0.0 && surface.m_specular > 0.0;
        const double reflectance = surface.m_reflectance;
        // The mirror term first: the mirror ray may reach patterns with side effects, so it is
        // traced in the scalar order of the rays, and pow has none.
        auto mirrorTerm = [&](double mirror[3]) {
            const double reflectionHit = batch.m_reflectionHit[lane];
            if (reflectionHit < 0.0) {
                // Into the sky: the background, as shading the mirror ray would give it.
                const CColour& background = m_scene.GetBackground();
                ++counts.m_nReflection;
                mirror[0] = static_cast<double>(background.GetRedLevel()) * reflectance;
                mirror[1] = static_cast<double>(background.GetGreenLevel()) * reflectance;
                mirror[2] = static_cast<double>(background.GetBlueLevel()) * reflectance;
                return;
            }
            const CRay reflection(CVector(px, py, pz),
                                  CVector(batch.m_reflectionX[lane], batch.m_reflectionY[lane],
                                          batch.m_reflectionZ[lane]));
            CColour reflected;
            shader.ShadeCameraReflection(reflection,
                                         m_objects[static_cast<std::size_t>(reflectionHit)],
                                         batch.m_reflectionNearest[lane], &reflected);
            mirror[0] = static_cast<double>(reflected.GetRedLevel()) * reflectance;
            mirror[1] = static_cast<double>(reflected.GetGreenLevel()) * reflectance;
            mirror[2] = static_cast<double>(reflected.GetBlueLevel()) * reflectance;
        };
        double mirror[3];
        if (reflectance > 0.0) {
            mirrorTerm(mirror);
        }
        // The only light visited: the levels are only narrowed after this, so a power whose
        // bound shows it cannot change them may be left open.
        double diffuseUpper = 0.0;
        double specularUpper = 0.0;
        const bool bounded = CShadingSum::GetBoundsUsed();
        const bool diffuseOpen = bounded && diffuseAdded && surface.m_diffuseBound != nullptr &&
                                 surface.m_diffuseBound->Bound(diffuseCosine, &diffuseUpper);
        const bool specularOpen = bounded && specularAdded && surface.m_specularBound != nullptr &&
                                  surface.m_specularBound->Bound(specularCosine, &specularUpper);
        if (!diffuseOpen && !specularOpen) {
            if (diffuseAdded) {
                const double f = surface.m_diffuse *
                                 CCorrectMaths::Pow(diffuseCosine, surface.m_diffuseExponent);
                red += static_cast<double>(sr * lr) * f;
                green += static_cast<double>(sg * lg) * f;
                blue += static_cast<double>(sb * lb) * f;
            }
            if (specularAdded) {
                const double f = surface.m_specular *
                                 CCorrectMaths::Pow(specularCosine, surface.m_specularExponent);
                red += static_cast<double>(lr) * f;
                green += static_cast<double>(lg) * f;
                blue += static_cast<double>(lb) * f;
            }
            if (reflectance > 0.0) {
                red += mirror[0];
                green += mirror[1];
                blue += mirror[2];
            }
        } else {
            CShadingSum::SPowerTerm diffuse;
            if (diffuseAdded) {
                diffuse = CShadingSum::SPowerTerm{
                    true,
                    surface.m_diffuse,
                    diffuseCosine,
                    surface.m_diffuseExponent,
                    {static_cast<double>(sr * lr), static_cast<double>(sg * lg),
                     static_cast<double>(sb * lb)},
                    diffuseOpen,
                    diffuseUpper};
            }
            CShadingSum::SPowerTerm specular;
            if (specularAdded) {
                specular = CShadingSum::SPowerTerm{
                    true,
                    surface.m_specular,
                    specularCosine,
                    surface.m_specularExponent,
                    {static_cast<double>(lr), static_cast<double>(lg), static_cast<double>(lb)},
                    specularOpen,
                    specularUpper};
            }
            double levels[3] = {red, green, blue};
            CShadingSum::Add(levels, diffuse, specular, reflectance > 0.0 ? mirror : nullptr);
            red = levels[0];
            green = levels[1];
            blue = levels[2];
        }
    }
    batch.m_red[lane] = red;
    batch.m_green[lane] = green;
    batch.m_blue[lane] = blue;
}
