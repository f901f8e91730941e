#pragma once

#include <string>

#include "render/CScene.h"
#include "scene/CObjectList.h"

/// Expects `actual` to equal `expected` value for value, to the last bit (the sign of a zero
/// included): size, background, camera, the objects' kinds, geometry, colours, coefficients
/// and patterns in list order, and the light table entry by entry, with the same entries
/// repeating.
void ExpectSameScene(const CScene& actual, const CScene& expected);

/// The kinds of the objects, head to tail: "S" for a sphere, "P" for a plane, "?" for others.
std::string ObjectKinds(const CObjectList& objects);
