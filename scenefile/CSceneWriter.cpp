#include "scenefile/CSceneWriter.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSceneObject.h"
#include "scene/CSphere.h"

namespace {

void AppendVector(std::string& text, const char* name, const CVector& vector) {
    text += "    ";
    text += name;
    for (const double value : {vector.GetX(), vector.GetY(), vector.GetZ()}) {
        text += ' ';
        text += CSceneWriter::FormatDouble(value);
    }
    text += '\n';
}

void AppendColour(std::string& text, const char* name, const CColour& colour) {
    text += "    ";
    text += name;
    for (const int channel : {colour.GetRed(), colour.GetGreen(), colour.GetBlue()}) {
        text += ' ';
        text += std::to_string(channel);
    }
    text += '\n';
}

void AppendNumber(std::string& text, const char* name, const std::string& number) {
    text += "    ";
    text += name;
    text += ' ';
    text += number;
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
    AppendNumber(text, "ambient", CSceneWriter::FormatDouble(object.GetAmbient()));
    AppendNumber(text, "diffuse", CSceneWriter::FormatDouble(object.GetDiffuse()));
    AppendNumber(text, "diffuse_exponent", CSceneWriter::FormatDouble(object.GetDiffuseExponent()));
    AppendNumber(text, "specular", CSceneWriter::FormatDouble(object.GetSpecular()));
    AppendNumber(text, "specular_exponent",
                 CSceneWriter::FormatDouble(object.GetSpecularExponent()));
    AppendNumber(text, "reflectance", CSceneWriter::FormatDouble(object.GetReflectance()));
}

}  // namespace

std::string CSceneWriter::FormatDouble(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string CSceneWriter::FormatSingle(float value) {
    char buffer[32];
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The shortest form for a float reads back to it as a float; read as a double first, it
    // could in principle round twice to a neighbour. Then the double's own form is exact.
    double read = 0.0;
    std::from_chars(buffer, shortest.ptr, read);
    const auto narrowed = static_cast<float>(read);
    if (std::memcmp(&narrowed, &value, sizeof value) == 0) {
        return std::string(buffer, shortest.ptr);
    }
    return FormatDouble(static_cast<double>(value));
}

std::string CSceneWriter::Write(const CScene& scene) {
    std::string text;
    text += "picture {\n";
    AppendNumber(text, "width", std::to_string(scene.GetWidth()));
    AppendNumber(text, "height", std::to_string(scene.GetHeight()));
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
            AppendNumber(text, "radius", FormatSingle(sphere->GetRadius()));
            AppendSurface(text, *sphere);
            text += "}\n";
        } else if (auto* plane = dynamic_cast<CPlane*>(*it)) {
            const CVector normal = plane->GetNormal();
            // The coefficients were single precision, and the offset is −d negated there.
            text += "\nplane {\n    equation";
            for (const double value : {normal.GetX(), normal.GetY(), normal.GetZ()}) {
                text += ' ';
                text += FormatSingle(static_cast<float>(value));
            }
            text += ' ';
            text += FormatSingle(-static_cast<float>(plane->GetOffset()));
            text += '\n';
            AppendSurface(text, *plane);
            text += "}\n";
        } else if (*it != nullptr) {
            text += "\n// An object of a kind scene files do not describe is left out here.\n";
        }
    }
    return text;
}
