#pragma once

/** \brief What a scene object's shading may ask of the trace in progress: how many mirror
 * reflections deep it is (0 for a camera ray's hit).
 *
 * The tracer keeps the depth here, so that a light can ask for it without knowing the tracer.
 */
class CTraceDepth {
public:
    /// The number of reflections between the camera and the ray being shaded.
    int GetDepth() const { return m_nDepth; }

protected:
    CTraceDepth() = default;
    ~CTraceDepth() = default;

    int m_nDepth = 0;
};
