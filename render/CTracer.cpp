#include "render/CTracer.h"

// Placeholder until the renderer lands.
CTracer::~CTracer() = default;
