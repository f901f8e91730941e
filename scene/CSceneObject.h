#pragma once

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "kernel/CVector.h"
#include "platform/CObject.h"
#include "platform/CString.h"
#include "scene/CPatternState.h"

class CRandom;

/** \brief The base of everything placed in a scene: name, colour, material, surface patterns.
 *
 * Every operation has a harmless default; the shapes override the geometry and the texts.
 * The virtual operations are declared in the order of the object's slots.
 */
class CSceneObject : public CObject {
public:
    // Pattern bits of m_pattern.
    static constexpr int PATTERN_TILES = 1;
    static constexpr int PATTERN_WOOD = 2;
    static constexpr int PATTERN_NOISE = 4;

    CSceneObject();
    ~CSceneObject() override;

    // Surface patterns, at a point in scene coordinates. Every kind of object shares them: they
    // are final, so ColourAt calls them without dispatch.
    /// Tile grid in the x–z plane: tile colour, or line colour near multiples of the spacing.
    virtual CColour TileColour(double x, double y, double z) final;
    /// Bands across x broken up by noise.
    virtual CColour NoiseColour(double x, double y, double z) final;
    /// Rings around the y axis; recomputes the dark and bright colours on every call.
    virtual CColour WoodColour(double x, double y, double z) final;

    /// What TileColour reads, for code that computes the grid for many points at once.
    struct STileGrid {
        bool m_bEnabled;
        int m_nSpacing;
        CColour m_tileColour;
        CColour m_lineColour;
    };
    STileGrid GetTileGrid() const {
        const CPatternState& state = *m_state;
        return STileGrid{state.m_tilesEnabled, state.m_tileSpacing, state.m_tileColour,
                         state.m_lineColour};
    }

    virtual CString GetName();
    virtual void SetName(CString name);

    /// The text written after the header for this object; replaces `text`.
    virtual void GetBodyText(CString& text);
    /// The text that opens this object's description; replaces `text`.
    virtual void GetHeaderText(CString& text);

    /// The surface normal at a point of the surface.
    virtual CVector NormalAt(CVector point);
    virtual void SetColour(CColour colour);
    /// The distance along the ray (read, never changed) to the object; 0.0 or up to 0.001 misses.
    virtual double Intersect(const CRay& ray);
    /// The surface colour at a point: the material colour or the selected patterns.
    virtual CColour ColourAt(double x, double y, double z);
    /// The plain material colour itself.
    virtual CColour& GetColour();

    virtual double GetAmbient();
    virtual double GetDiffuse();
    virtual double GetDiffuseExponent();
    virtual double GetSpecular();
    virtual double GetSpecularExponent();
    virtual double GetReflectance();

    /// Sets the six coefficients in the order the getters return them.
    void SetMaterial(double ambient, double diffuse, double diffuseExponent, double specular,
                     double specularExponent, double reflectance);

    /// The pattern bits.
    int GetPattern() const { return m_pattern; }
    void SetPattern(int pattern) { m_pattern = pattern; }

    /// A random-looking factor: (rand() mod 40) × ((p + q) + w), drawn from the generator
    /// given to SetRandom when there is one.
    double Noise(double p, double q, double w);

    /// A new object of the same kind with the same state; the caller owns it. Added after the
    /// slots above, so they keep their order.
    virtual CSceneObject* Clone() const;
    /// Where Noise draws from: `random`, which must outlive this object, or rand() when null.
    void SetRandom(CRandom* random);
    /// Whether tracing changes this object, so that each render worker needs a copy of its own:
    /// wood keeps its ring colours and noise draws random numbers; kinds that remember what a
    /// search found say so too.
    virtual bool KeepsTraceState() const {
        return (m_pattern & (PATTERN_WOOD | PATTERN_NOISE)) != 0;
    }
    /// Whether the object lies along `ray` strictly between 0.001 and `distance`: what a shadow
    /// test asks. Intersect's answer compared; kinds that can stop at any crossing say so
    /// sooner, with the same answer.
    virtual bool IsBlocking(const CRay& ray, double distance) {
        const double t = Intersect(ray);
        return t > 0.001 && t < distance;
    }

protected:
    // For Clone: every member is copied, the pattern state and its generator pointer included.
    CSceneObject(const CSceneObject& object);
    CSceneObject& operator=(const CSceneObject&) = delete;

    /// The pattern state, read only.
    const CPatternState& GetPatternState() const { return *m_state; }
    /// The pattern state to change: the object's own, made from the one it reads when others
    /// read that too.
    CPatternState& OwnPatternState();

    // A million spheres are a million of these, so an object keeps only what varies from one to
    // the next: its colour, the pattern bits and the block of what it shares with others (the
    // coefficients among them). The pattern bits come last, so that a kind's first small
    // member fills the space after them instead of padding.
    CColour m_colour;
    // The shared default block (CPatternState::GetDefault), one that other objects read too, or
    // the object's own; released with the object.
    const CPatternState* m_state;
    int m_pattern = 0;
};
