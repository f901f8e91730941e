#include "scenefile/CSceneWriter.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "scene/CLight.h"
#include "scene/CMesh.h"
#include "scene/CPlane.h"
#include "scene/CSceneObject.h"
#include "scene/CSphere.h"
#include "scene/CTriangle.h"
#include "scenefile/CSceneLexer.h"

namespace {

// Room for any double or float in its shortest form, and for any int.
constexpr std::size_t kNumberRoom = 32;
// About what one object's block takes, for reserving the text up front.
constexpr std::size_t kObjectBytes = 256;

// Numbers go straight from to_chars into the text: no string for each.
void AppendDouble(std::string& text, double value) {
    char buffer[kNumberRoom];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

void AppendWhole(std::string& text, unsigned value) {
    char buffer[kNumberRoom];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

// The shortest form for a float reads back to it as a float; read as a double first, it could
// in principle round twice to a neighbour. Then the double's own form is exact. Returns the end
// of what it wrote into `buffer`, which has kNumberRoom bytes.
char* FormatSingleInto(char* buffer, float value) {
    const auto shortest = std::to_chars(buffer, buffer + kNumberRoom, value);
    double read = 0.0;
    std::from_chars(buffer, shortest.ptr, read);
    const auto narrowed = static_cast<float>(read);
    if (std::memcmp(&narrowed, &value, sizeof value) == 0) {
        return shortest.ptr;
    }
    return std::to_chars(buffer, buffer + kNumberRoom, static_cast<double>(value)).ptr;
}

void AppendSingle(std::string& text, float value) {
    char buffer[kNumberRoom];
    text.append(buffer, FormatSingleInto(buffer, value));
}

void AppendVector(std::string& text, std::string_view name, const CVector& vector) {
    text += "    ";
    text += name;
    for (const double value : {vector.GetX(), vector.GetY(), vector.GetZ()}) {
        text += ' ';
        AppendDouble(text, value);
    }
    text += '\n';
}

void AppendColour(std::string& text, std::string_view name, const CColour& colour) {
    text += "    ";
    text += name;
    for (const unsigned channel : {colour.GetRed(), colour.GetGreen(), colour.GetBlue()}) {
        text += ' ';
        AppendWhole(text, channel);
    }
    text += '\n';
}

void AppendNumber(std::string& text, std::string_view name, double value) {
    text += "    ";
    text += name;
    text += ' ';
    AppendDouble(text, value);
    text += '\n';
}

// The flags, then the colour and the six coefficients: what spheres and planes share.
void AppendSurface(std::string& text, CSceneObject& object) {
    const int pattern = object.GetPattern();
    if ((pattern & CSceneObject::PATTERN_TILES) != 0) {
        text += "    tiles\n";
    }
    if ((pattern & CSceneObject::PATTERN_WOOD) != 0) {
        text += "    wood\n";
    }
    if ((pattern & CSceneObject::PATTERN_NOISE) != 0) {
        text += "    noise\n";
    }
    AppendColour(text, "colour", object.GetColour());
    AppendNumber(text, "ambient", object.GetAmbient());
    AppendNumber(text, "diffuse", object.GetDiffuse());
    AppendNumber(text, "diffuse_exponent", object.GetDiffuseExponent());
    AppendNumber(text, "specular", object.GetSpecular());
    AppendNumber(text, "specular_exponent", object.GetSpecularExponent());
    AppendNumber(text, "reflectance", object.GetReflectance());
}

}  // namespace

std::string CSceneWriter::FormatDouble(double value) {
    std::string text;
    AppendDouble(text, value);
    return text;
}

std::string CSceneWriter::FormatSingle(float value) {
    char buffer[kNumberRoom];
    return std::string(buffer, FormatSingleInto(buffer, value));
}

std::string CSceneWriter::Write(const CScene& scene) {
    std::string text;
    text.reserve((scene.GetObjects().GetCount() + scene.GetLights().size() + 2) * kObjectBytes);
    text += "picture {\n    width ";
    AppendWhole(text, scene.GetWidth());
    text += "\n    height ";
    AppendWhole(text, scene.GetHeight());
    text += '\n';
    AppendColour(text, "background", scene.GetBackground());
    text += "}\n";

    const CCamera& camera = scene.GetCamera();
    text += "\ncamera {\n";
    AppendVector(text, "direction", camera.m_direction);
    AppendVector(text, "eye", camera.m_eye);
    AppendVector(text, "horizontal", camera.m_horizontal);
    AppendVector(text, "vertical", camera.m_vertical);
    text += "}\n";

    // Shading visits every entry of the table but the last, which repeats the first.
    const std::vector<CLight*>& lights = scene.GetLights();
    for (std::size_t i = 0; i + 1 < lights.size(); ++i) {
        text += "\nlight {\n";
        AppendVector(text, "position", lights[i]->GetPosition());
        AppendColour(text, "colour", lights[i]->GetColour());
        text += "}\n";
    }

    // In file order: the list runs from the last object of the file to the first.
    std::vector<CSceneObject*> objects(scene.GetObjects().begin(), scene.GetObjects().end());
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if (auto* sphere = dynamic_cast<CSphere*>(*it)) {
            text += "\nsphere {\n";
            AppendVector(text, "centre", sphere->GetCentre());
            text += "    radius ";
            AppendSingle(text, sphere->GetRadius());
            text += '\n';
            AppendSurface(text, *sphere);
            text += "}\n";
        } else if (auto* plane = dynamic_cast<CPlane*>(*it)) {
            const CVector normal = plane->GetNormal();
            // The coefficients were single precision, and the offset is −d negated there.
            text += "\nplane {\n    equation";
            for (const double value : {normal.GetX(), normal.GetY(), normal.GetZ()}) {
                text += ' ';
                AppendSingle(text, static_cast<float>(value));
            }
            text += ' ';
            AppendSingle(text, -static_cast<float>(plane->GetOffset()));
            text += '\n';
            AppendSurface(text, *plane);
            text += "}\n";
        } else if (auto* triangle = dynamic_cast<CTriangle*>(*it)) {
            text += "\ntriangle {\n    vertices";
            for (int corner = 0; corner < 3; ++corner) {
                const CVector v = triangle->GetCorner(corner);
                for (const double value : {v.GetX(), v.GetY(), v.GetZ()}) {
                    text += ' ';
                    AppendDouble(text, value);
                }
            }
            text += '\n';
            AppendSurface(text, *triangle);
            text += "}\n";
        } else if (auto* mesh = dynamic_cast<CMesh*>(*it)) {
            // The file as the scene named it, and the transforms composed into one matrix.
            text += "\nmesh {\n    file ";
            text += CSceneLexer::QuoteString(mesh->GetFile());
            text += '\n';
            if (mesh->HasTransform()) {
                text += "    matrix";
                const double* matrix = mesh->GetTransform().GetMatrix();
                for (int i = 0; i < 12; ++i) {
                    text += ' ';
                    AppendDouble(text, matrix[i]);
                }
                text += '\n';
            }
            if (mesh->GetGeometry().IsSmooth()) {
                text += "    smooth\n";
            }
            AppendSurface(text, *mesh);
            text += "}\n";
        } else if (*it != nullptr) {
            text += "\n// An object of a kind scene files do not describe is left out here.\n";
        }
    }
    return text;
}
