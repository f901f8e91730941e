// The scene file reader: the values valid scenes give, and the message each fault gives.

#include "scenefile/CSceneReader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "render/CBuiltInScene.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "tests/scenefile/SceneExpect.h"
#include "tests/support/CScratchDirectory.h"

namespace {

// What a scene file without a picture or camera block leaves: the built-in picture and camera.
void Defaults(CScene& scene) {
    // Width comes first, then height. The camera two lines down is laid out for the same 200 by
    // 320, so a change to one of these sizes needs the other changed too.
    scene.SetSize(200, 320);
    scene.SetBackground(CColour(175, 200, 255));
    scene.SetCamera(CBuiltInScene::Camera(200, 320));
}

// The lights in table order, the first appended again.
void AddLights(CScene& scene, const std::vector<CLight*>& lights) {
    // The table ends up one longer than the list: lights A, B, C give A, B, C, A. The last entry
    // is the same pointer as the first, not a copy, so code that walks the table meets that light
    // twice.
    for (CLight* light : lights) {
        scene.GetLights().push_back(light);
    }
    // front() needs a list that is not empty. The cases all pass at least one light, as the reader
    // refuses a scene without one.
    scene.GetLights().push_back(lights.front());
}

// Makes a light for the cases that give a colour. Cases that leave the colour out call the CLight
// constructor directly, so they check that the reader leaves the constructor's own colour alone.
CLight* Light(CVector position, CColour colour) {
    auto* light = new CLight(position);
    light->SetColour(colour);
    return light;
}

// One scene text and the recipe for the scene it must give. The recipe is a function that fills an
// empty CScene, so nothing is allocated until the test calls it, and each call makes fresh lights
// and objects.
struct SValidCase {
    const char* m_name;
    std::string m_text;
    std::function<void(CScene&)> m_expected;
};

// The expected scenes are built by hand through the scene classes, without the reader, so a fault
// in the reader cannot hide by appearing on both sides. A new case needs only a name, a text and a
// function that fills the scene.
std::vector<SValidCase> ValidCases() {
    return {
        {"a light alone keeps every default", "light {}",
         [](CScene& s) {
             // Neither a picture nor a camera block is given, so both defaults must appear. The
             // empty light block still counts as a light and satisfies the rule that a scene has
             // one.
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
         }},
        {"keywords in any case, comments, glued braces, every kind of whitespace",
         "// a scene\r\nLIGHT{Position 1 2 3//no space before the comment\n\tCOLOUR 10 20 "
         "30}\v\fSphere{CeNtRe 4 5 6}// the end, without a line feed",
         [](CScene& s) {
             // The first comment ends at the line feed of the \r\n pair, and the second begins
             // right after the digit 3, so a number must end where // starts. The last comment is
             // ended by the end of the text alone.
             Defaults(s);
             AddLights(s, {Light(CVector(1.0, 2.0, 3.0), CColour(10, 20, 30))});
             // Radius and pattern are not in the text, so both stay 0.
             s.GetObjects().AddHead(new CSphere(4.0, 5.0, 6.0, 0.0, 0));
         }},
        {"a comment may hold any byte but zero", "// caf\xc3\xa9 \x01\x7f\xff {\nlight {}",
         [](CScene& s) {
             // The brace inside the comment must open no block, and reading must resume after the
             // line feed, or the light would be lost and the scene refused.
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
         }},
        {"an empty sphere and plane are the constructors' own", "light {} sphere {} plane {}",
         [](CScene& s) {
             // The blocks are empty, so what is compared here is what the reader passes on when no
             // property is given.
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
             s.GetObjects().AddHead(new CSphere());
             // From the equation 0 0 0 0, as the document reader makes it: the offset is −0.
             s.GetObjects().AddHead(new CPlane(0.0f, 0.0f, 0.0f, 0.0f, 0));
         }},
        {"every sphere property; the radius narrowed, the centre kept in double precision",
         "light {} sphere { centre 0.1 -0.2 3e2  radius 0.1  colour 0 128 255  ambient 0.3 "
         "diffuse 0.7  diffuse_exponent 2  specular 0.9  specular_exponent 50 "
         "reflectance 0.065  noise tiles wood }",
         [](CScene& s) {
             // Each value differs from its default, and no two material values are equal, so a
             // property stored in the wrong place shows up.
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
             // The radius goes through single precision: 0.1 becomes about 0.10000000149 once
             // widened again, while the centre's 0.1 stays the nearest double. The 7 is the
             // pattern that noise, tiles and wood give together; the words may come in any order.
             auto* sphere = new CSphere(0.1, -0.2, 300.0, static_cast<double>(0.1f), 7);
             sphere->SetColour(CColour(0, 128, 255));
             // The arguments run ambient, diffuse, diffuse exponent, specular, specular exponent,
             // reflectance, the order the properties have in the text above.
             sphere->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);
             s.GetObjects().AddHead(sphere);
         }},
        {"property names with '_' in any case",
         "light {} sphere { DIFFUSE_EXPONENT 3  Specular_Exponent 40 }",
         [](CScene& s) {
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
             auto* sphere = new CSphere();
             // Only the third and fifth values are given in the text; the other four keep the
             // default of 1.
             sphere->SetMaterial(1.0, 1.0, 3.0, 1.0, 40.0, 1.0);
             s.GetObjects().AddHead(sphere);
         }},
        {"plane coefficients narrowed to single precision, the rest as a sphere's",
         "light {} plane { equation 0.1 1 0 -50.3  tiles  reflectance 0.65 }",
         [](CScene& s) {
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
             // The float literals matter: 0.1 and -50.3 have no exact binary form, so the double
             // constants would differ from what the reader stores. The tiles word alone gives
             // PATTERN_TILES.
             auto* plane = new CPlane(0.1f, 1.0f, 0.0f, -50.3f, CSceneObject::PATTERN_TILES);
             // Reflectance is not narrowed: 0.65 is compared as a double, unlike the coefficients
             // of the same block.
             plane->SetMaterial(1.0, 1.0, 1.0, 1.0, 1.0, 0.65);
             s.GetObjects().AddHead(plane);
         }},
        {"objects at the head in file order; lights in file order, the first again",
         "sphere { radius 1 } light { position 1 0 0 } plane { equation 0 1 0 0 } "
         "light { position 2 0 0 } sphere { radius 2 } light { position 3 0 0 }",
         [](CScene& s) {
             Defaults(s);
             // The file mixes lights with objects, yet each kind keeps its own order. The table
             // must read 1, 2, 3, 1 by x position, with the repeat added after the last light of
             // the file and not after the first block.
             AddLights(s, {new CLight(CVector(1.0, 0.0, 0.0)), new CLight(CVector(2.0, 0.0, 0.0)),
                           new CLight(CVector(3.0, 0.0, 0.0))});
             // Added in file order, each at the head, so a walk from the head meets the radius 2
             // sphere, then the plane, then the radius 1 sphere. Swapping these lines would
             // describe a different scene.
             s.GetObjects().AddHead(new CSphere(0.0f, 0.0f, 0.0f, 1.0f));
             s.GetObjects().AddHead(new CPlane(0.0f, 1.0f, 0.0f, 0.0f));
             s.GetObjects().AddHead(new CSphere(0.0f, 0.0f, 0.0f, 2.0f));
         }},
        {"the picture's size lays out the camera that is not given",
         "light {} picture { height 50  width 2e2  background 1 2 3 }",
         [](CScene& s) {
             // Height is given before width in the text, but SetSize takes width first. The width
             // is written 2e2, which counts as a whole number because its value is one, whatever
             // its form.
             s.SetSize(200, 50);
             s.SetBackground(CColour(1, 2, 3));
             // The camera must follow the size in the file, not the default 200 by 320.
             s.SetCamera(CBuiltInScene::Camera(200, 50));
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
         }},
        {"a camera vector not given is the built-in one's, for the size given later",
         "camera { eye 1 2 3  horizontal 0 0 1 } light {} picture { width 300 }",
         [](CScene& s) {
             // Only the width is given, so the height keeps its default of 320.
             s.SetSize(300, 320);
             s.SetBackground(CColour(175, 200, 255));
             // The camera block stands before the picture block, so the missing vectors can be
             // settled only once the whole text is read. Filling them in when the camera block
             // closes would use a width of 200 instead of 300.
             const CCamera builtIn = CBuiltInScene::Camera(300, 320);
             // The arguments run direction, eye, horizontal, vertical. Eye and horizontal come
             // from the text, the other two from the built-in camera.
             s.SetCamera(CCamera(builtIn.m_direction, CVector(1.0, 2.0, 3.0),
                                 CVector(0.0, 0.0, 1.0), builtIn.m_vertical));
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
         }},
        {"numbers: signs, fractions, exponents, correctly rounded, subnormal, negative zero",
         "light { position +1 -.5 5. } light { position 1E-2 -0 4e-320 } "
         "light { position 9007199254740993 0.1000000000000000055511151231257827 "
         "1.7976931348623157e308 }",
         [](CScene& s) {
             // The three lights cover plain forms, very small values and rounding. Each number
             // must come out as the nearest double, which these literals also are.
             Defaults(s);
             // 9007199254740993 is 2 to the power 53 plus 1, halfway between two doubles, and goes
             // to ...992. The long 0.1000... is nearest to the double 0.1, and the last number is
             // the largest finite double. 4e-320 is subnormal: it must be kept, not flushed to
             // zero or refused.
             AddLights(
                 s, {new CLight(CVector(1.0, -0.5, 5.0)), new CLight(CVector(0.01, -0.0, 4e-320)),
                     // Halfway cases go to the even neighbour.
                     new CLight(CVector(9007199254740992.0, 0.1, 1.7976931348623157e308))});
         }},
        {"the built-in scene's camera, written out",
         "camera { direction 0 -0.05000000074505806 1  eye 0 -5 -110  horizontal 1 0 0 "
         "vertical 0 0.625 0 } light {}",
         [](CScene& s) {
             // The text gives all four vectors, and they must equal the computed camera exactly.
             // The 0.625 is 200 / 320, and -0.05000000074505806 is the single-precision -0.05
             // written as a double, so the shorter -0.05 would not match.
             Defaults(s);
             AddLights(s, {new CLight(CVector(0.0, 0.0, 0.0))});
         }},
    };
}

}  // namespace

// Reads each valid text and compares the result with a scene built by hand. SCOPED_TRACE adds the
// case's name to any failure, including those raised inside ExpectSameScene.
TEST(CSceneReader, ValidScenesGiveTheirValues) {
    for (const SValidCase& c : ValidCases()) {
        SCOPED_TRACE(c.m_name);
        std::string error;
        const auto scene = CSceneReader::Read(c.m_text, "test.vsc", &error);
        // A null scene ends the whole test here, since the comparison below dereferences it. The
        // reader's message then says why the text was refused.
        ASSERT_NE(scene, nullptr) << error;
        CScene expected;
        // The function appends to the scene it is given, so it needs a new, empty one for each
        // case.
        c.m_expected(expected);
        ExpectSameScene(*scene, expected);
    }
}

TEST(CSceneReader, LightColourFromBytesIsTheBuiltInWhite) {
    // The built-in light is white from levels; the file's 255 255 255 must be the same colour.
    const CColour bytes(255, 255, 255);
    // The literals choose the constructor: whole numbers are taken as bytes from 0 to 255, floats
    // as levels where 1 is full.
    const CColour levels(1.0f, 1.0f, 1.0f);
    // Exact equality is meant, with no tolerance. A byte conversion that gave 0.9999 for 255 would
    // make a light written to a file differ from the built-in one.
    EXPECT_EQ(bytes.GetRedLevel(), levels.GetRedLevel());
    EXPECT_EQ(bytes.GetRed(), levels.GetRed());
}

namespace {

// One faulty text and the exact message it must give. The message is compared as a whole, so
// rewording one in the reader means changing it here too.
struct SBadCase {
    // A std::string and not a char pointer, because two of the cases hold a zero byte. Those pass
    // their length explicitly, 25 and 9, as a plain literal would end at the zero.
    std::string m_text;
    // Starts with line and column, both counted from 1. A tab takes one column, and a fault at the
    // end of the text is placed one past the last character: "light" alone gives 1:6.
    std::string m_message;  // after "test.vsc:"
};

// The position names the word or byte at fault, but an unclosed block is reported at its opening
// brace, which is why that case says 2:8. Values are checked before narrowing: a radius of -1e-300
// is refused as negative though it would be -0 as a float. Single-precision values have their own
// upper limit: 3.5e38 fits a double but not a float. A word over 40 characters is cut to 40 and
// followed by three dots, as the 60 letter case shows.
const std::vector<SBadCase> kBadCases = {
    // Blocks.
    {"",
     "1:1: no light: a scene needs at least one light block, or every object shows as "
     "background"},
    {"sphere {}\n  ",
     "2:3: no light: a scene needs at least one light block, or every object "
     "shows as background"},
    {"light {} lamp {}",
     "1:10: unknown block 'lamp': expected picture, camera, light, sphere, "
     "plane, triangle or mesh"},
    {"light {} 25",
     "1:10: unknown block '25': expected picture, camera, light, sphere, plane, triangle or mesh"},
    {"light {} { }",
     "1:10: expected a block (picture, camera, light, sphere, plane, triangle or mesh), found "
     "'{'"},
    {"light {} }", "1:10: stray '}': no block is open"},
    {"light", "1:6: expected '{' after 'light', found the end of the file"},
    {"sphere radius 1 {}", "1:8: expected '{' after 'sphere', found 'radius'"},
    {"light {}\nsphere {\n  radius 1\n",
     "2:8: unclosed sphere block: expected '}' before the end "
     "of the file"},
    {"light {}\nsphere { radius 1\nplane { }",
     "2:8: unclosed sphere block: expected '}' before 'plane' at 3:1"},
    {"light { { } }", "1:9: expected a light property or '}', found '{'"},
    {"picture {} light {}\npicture {}", "2:1: second picture block: the first is at 1:1"},
    {"light {} camera {} CAMERA {}", "1:20: second camera block: the first is at 1:10"},
    // Properties.
    {"light { brightness 1 }",
     "1:9: unknown light property 'brightness': expected position or "
     "colour"},
    {"light { wood }", "1:9: unknown light property 'wood': expected position or colour"},
    {"light {} picture { depth 3 }",
     "1:20: unknown picture property 'depth': expected width, "
     "height or background"},
    {"light {} camera { up 0 1 0 }",
     "1:19: unknown camera property 'up': expected direction, "
     "eye, horizontal or vertical"},
    {"light {} sphere { equation 0 1 0 0 }",
     "1:19: unknown sphere property 'equation': expected centre, radius, colour, ambient, "
     "diffuse, diffuse_exponent, specular, specular_exponent, reflectance, tiles, wood or noise"},
    {"light {} sphere { diffuse-exponent 2 }",
     "1:19: unknown sphere property 'diffuse-exponent': expected centre, radius, colour, "
     "ambient, diffuse, diffuse_exponent, specular, specular_exponent, reflectance, tiles, "
     "wood or noise"},
    {"light {} plane { radius 1 }",
     "1:18: unknown plane property 'radius': expected equation, colour, ambient, diffuse, "
     "diffuse_exponent, specular, specular_exponent, reflectance, tiles, wood or noise"},
    {"light { position 1 2 3\n        Position 1 2 3 }",
     "2:9: duplicate property 'Position': it is first given at 1:9"},
    {"light {} sphere { wood tiles wood }",
     "1:30: duplicate property 'wood': it is first given at 1:19"},
    {"light {} camera { eye 0 0 0 eye 0 0 0 }",
     "1:29: duplicate property 'eye': it is first given at 1:19"},
    // Numbers missing or malformed.
    {"light { position 1 2 }", "1:22: expected a number for 'position', found '}'"},
    {"light { position 1 2", "1:21: expected a number for 'position', found the end of the file"},
    {"light { position 1 two 3 }", "1:20: expected a number for 'position', found 'two'"},
    {"light { position 1 inf 3 }", "1:20: expected a number for 'position', found 'inf'"},
    {"light { position 1 nan 3 }", "1:20: expected a number for 'position', found 'nan'"},
    {"light { position 1..2 0 0 }", "1:18: malformed number '1..2' for 'position'"},
    {"light { position 1e 0 0 }", "1:18: malformed number '1e' for 'position'"},
    {"light { position 1e+ 0 0 }", "1:18: malformed number '1e+' for 'position'"},
    {"light { position --1 0 0 }", "1:18: malformed number '--1' for 'position'"},
    {"light { position +-1 0 0 }", "1:18: malformed number '+-1' for 'position'"},
    {"light { position . 0 0 }", "1:18: malformed number '.' for 'position'"},
    {"light { position 0x10 0 0 }", "1:18: malformed number '0x10' for 'position'"},
    {"light { position 1, 2, 3 }", "1:18: malformed number '1,' for 'position'"},
    // Values out of range.
    {"light { position 1e999 0 0 }",
     "1:18: number '1e999' for 'position' is out of range: it is "
     "too large or too small for a double"},
    {"light { position 0 -1e400 0 }",
     "1:20: number '-1e400' for 'position' is out of range: it "
     "is too large or too small for a double"},
    {"light { position 0 0 1e-400 }",
     "1:22: number '1e-400' for 'position' is out of range: it "
     "is too large or too small for a double"},
    {"light { colour 0 256 0 }",
     "1:18: value '256' for 'colour' is out of range: it must be a "
     "whole number from 0 to 255"},
    {"light { colour -1 0 0 }",
     "1:16: value '-1' for 'colour' is out of range: it must be a "
     "whole number from 0 to 255"},
    {"light { colour 0 0 0.5 }",
     "1:20: value '0.5' for 'colour' is out of range: it must be a "
     "whole number from 0 to 255"},
    {"light {} sphere { radius -1 }",
     "1:26: value '-1' for 'radius' is out of range: it must not "
     "be negative"},
    {"light {} sphere { radius -1e-300 }",
     "1:26: value '-1e-300' for 'radius' is out of range: "
     "it must not be negative"},
    {"light {} sphere { radius 3.5e38 }",
     "1:26: value '3.5e38' for 'radius' is out of range: it "
     "is too large for single precision"},
    {"light {} plane { equation 0 1 0 -1e39 }",
     "1:33: value '-1e39' for 'equation' is out of "
     "range: it is too large for single precision"},
    {"light {} picture { width 0 }",
     "1:26: value '0' for 'width' is out of range: it must be a "
     "whole number from 1 to 2147483647"},
    {"light {} picture { height 0 }",
     "1:27: value '0' for 'height' is out of range: it must be "
     "a whole number from 1 to 2147483647"},
    {"light {} picture { width 2147483648 }",
     "1:26: value '2147483648' for 'width' is out of "
     "range: it must be a whole number from 1 to "
     "2147483647"},
    {"light {} picture { width 12.5 }",
     "1:26: value '12.5' for 'width' is out of range: it must "
     "be a whole number from 1 to 2147483647"},
    // Bytes.
    {"light {}\n\tsphere { radius 1 \xc3\xa9 }",
     "2:20: byte 0xC3 is not allowed here: outside comments a scene file holds only printable "
     "ASCII and whitespace"},
    {"light {\x01}",
     "1:8: byte 0x01 is not allowed here: outside comments a scene file holds "
     "only printable ASCII and whitespace"},
    {"light {} \x7f",
     "1:10: byte 0x7F is not allowed here: outside comments a scene file holds "
     "only printable ASCII and whitespace"},
    {"light { position 1\xa0 2 3 }",
     "1:19: byte 0xA0 is not allowed here: outside comments a "
     "scene file holds only printable ASCII and whitespace"},
    {std::string("light {} // a\0b\nsphere {}", 25),
     "1:14: zero byte: a scene file may not hold one, not even in a comment"},
    {std::string("light {}\0", 9),
     "1:9: zero byte: a scene file may not hold one, not even in a comment"},
    // Long words are cut short.
    {"light {} " + std::string(60, 'x'), "1:10: unknown block '" + std::string(40, 'x') +
                                             "...': expected picture, camera, light, "
                                             "sphere, plane, triangle or mesh"},
    // Triangles, meshes and quoted strings.
    {"light {} triangle { vertices 1 2 3 4 5 6 7 8 }",
     "1:46: expected a number for 'vertices', found '}'"},
    {"light {} triangle { radius 1 }",
     "1:21: unknown triangle property 'radius': expected vertices, colour, ambient, diffuse, "
     "diffuse_exponent, specular, specular_exponent, reflectance, tiles, wood or noise"},
    {"light {} mesh { }", "1:10: mesh block without a 'file': a mesh needs a model file"},
    {"light {} mesh { smooth smooth }",
     "1:24: duplicate property 'smooth': it is first given at 1:17"},
    {"light {} mesh { file models/a.obj }",
     "1:22: expected a quoted string for 'file', found 'models/a.obj'"},
    {"light {} mesh { file \"a\" file \"b\" }",
     "1:26: duplicate property 'file': it is first given at 1:17"},
    {"light {} mesh { file \"a\\qb\" }",
     "1:25: unknown escape '\\q' in a string: only \\\" and \\\\ are escapes"},
    {"light {} mesh { file \"ab\n\" }",
     "1:25: unterminated string: a string ends with '\"' on the line it begins"},
    {"light {} mesh { file \"ab",
     "1:22: unterminated string: the end of the file comes before "
     "its closing '\"'"},
    {"light {} mesh { file \"a\x01\" }",
     "1:24: byte 0x01 is not allowed in a string: strings hold printable ASCII and well-formed "
     "UTF-8"},
    {"light {} mesh { file \"\xc3\x28\" }",
     "1:23: byte 0xC3 is not allowed in a string: strings hold printable ASCII and well-formed "
     "UTF-8"},
    {"light {} \"mesh\" {}",
     "1:10: expected a block (picture, camera, light, sphere, plane, triangle or mesh), found "
     "the string \"mesh\""},
    {"light {} mesh { \"file\" }",
     "1:17: expected a mesh property or '}', found the string \"file\""},
    {"light {} mesh { file \"no such model.obj\" }",
     "1:22: cannot use model \"no such model.obj\": cannot open: No such file or directory"},
    {"light {} mesh { file \"m.obj\" scale 1 2 }",
     "1:40: expected a number for 'scale', found '}'"},
    {"light {} mesh { file \"m.obj\" matrix 1 0 0 0 1 }",
     "1:47: expected a number for 'matrix', found '}'"},
};

}  // namespace

// Each case holds to both halves of the contract: the reader returns null, and the error names the
// source and then the position and problem.
TEST(CSceneReader, BadScenesNameTheFileLineColumnAndProblem) {
    for (const SBadCase& c : kBadCases) {
        SCOPED_TRACE(c.m_text);
        std::string error;
        // EXPECT and not ASSERT, so one failing case does not hide the ones after it. Nothing
        // below uses the scene.
        EXPECT_EQ(CSceneReader::Read(c.m_text, "test.vsc", &error), nullptr);
        EXPECT_EQ(error, "test.vsc:" + c.m_message);
    }
}

// The name given to Read serves as a label in messages. The text comes from the first argument, so
// nothing is read from standard input here; "-" is only shown as <stdin>.
TEST(CSceneReader, StandardInputHasAName) {
    std::string error;
    EXPECT_EQ(CSceneReader::Read("", "-", &error), nullptr);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test. The rest of the message is left to the table of bad cases.
    EXPECT_EQ(error.rfind("<stdin>:1:1: no light", 0), 0u) << error;
}

// Checks the path as the name in messages, the successful read, and two failures of the file
// itself. One error string serves all the calls, so the exact comparisons also show that a new
// message replaces the old one.
TEST(CSceneReader, ReadFileReadsTheFileOrSaysWhyNot) {
    CScratchDirectory scratch;
    const std::string path = scratch.PathOf("scene.vsc");
    ASSERT_TRUE(CScratchDirectory::WriteFile(path, "light { position 1 2 3 }\nsphere { radius"));
    std::string error;
    EXPECT_EQ(CSceneReader::ReadFile(path, &error), nullptr);
    EXPECT_EQ(error, path + ":2:16: expected a number for 'radius', found the end of the file");

    // The same path again: the faulty text must be replaced as a whole, or the read below would
    // fail.
    ASSERT_TRUE(CScratchDirectory::WriteFile(path, "light { position 1 2 3 }"));
    const auto scene = CSceneReader::ReadFile(path, &error);
    ASSERT_NE(scene, nullptr) << error;
    // One light block gives two entries, since the first light is added again at the end of the
    // table.
    EXPECT_EQ(scene->GetLights().size(), 2u);

    // A file that cannot be read has no line or column, so the message is the path followed by the
    // system's own wording.
    EXPECT_EQ(CSceneReader::ReadFile(scratch.PathOf("missing.vsc"), &error), nullptr);
    EXPECT_EQ(error, scratch.PathOf("missing.vsc") + ": No such file or directory");
    // The scratch directory itself serves as a path that exists but is no file. It must give an
    // error and not pass for an empty scene, which would complain about a missing light.
    EXPECT_EQ(CSceneReader::ReadFile(scratch.GetPath(), &error), nullptr);
    EXPECT_EQ(error, scratch.GetPath() + ": Is a directory");
}

// Builds 30000 random numbers, reads them in one scene as light positions, three to a light, and
// compares each with std::from_chars bit for bit.
TEST(CSceneReader, NumbersAreCorrectlyRoundedWhateverTheirShape) {
    // Short decimals take a quicker road than long ones and exponents: all must give what
    // from_chars gives. Random shapes: signs, digit counts around the 15-digit limit, points
    // anywhere, leading zeros, exponents.
    std::mt19937 generator(2024);
    // Gives a value from 0 to n - 1, so n must not be 0. The seed above is fixed and mt19937 is
    // defined exactly by the standard, so each run tests the same numbers and a failure can be
    // repeated.
    auto pick = [&generator](unsigned n) { return static_cast<unsigned>(generator() % n); };
    std::vector<std::string> numbers;
    for (int i = 0; i < 30000; ++i) {
        // A third of the numbers get a minus, and an eighth of the rest a plus, which the reader
        // accepts.
        std::string number = pick(3) == 0 ? "-" : (pick(8) == 0 ? "+" : "");
        // From 1 to 19 digits, so both sides of the 15-digit limit are well covered.
        const unsigned digits = 1 + pick(19);
        // The point goes before the digit with this index. The two highest values lie past the
        // last digit and leave the number without a point. With 3 digits, 0 gives ".407", 1 gives
        // "4.07", and 3 or 4 give "407".
        const unsigned point = pick(digits + 2);
        for (unsigned d = 0; d < digits; ++d) {
            if (d == point) {
                number += '.';
            }
            // The first digit is forced to 0 in half of the numbers, giving leading zeros far more
            // often than chance would. They count as characters but not as significant digits.
            number += static_cast<char>('0' + (d == 0 && pick(2) == 0 ? 0 : pick(10)));
        }
        if (pick(6) == 0) {
            number += 'e';
            // Exponents run from -20 to 19. With at most 19 digits in front, the values stay well
            // inside the range of a double, so the reader has no reason to refuse one.
            number += std::to_string(static_cast<int>(pick(40)) - 20);
        }
        numbers.push_back(number);
    }
    std::string text;
    // Each light takes three numbers. 30000 divides by 3, so none is left over, and light i / 3
    // stands on line i / 3 + 1 of the text.
    for (std::size_t i = 0; i + 3 <= numbers.size(); i += 3) {
        text +=
            "light { position " + numbers[i] + " " + numbers[i + 1] + " " + numbers[i + 2] + " }\n";
    }
    std::string error;
    const auto scene = CSceneReader::Read(text, "numbers.vsc", &error);
    // All numbers share one scene, so a single refused one fails the read. The line in the message
    // leads to the number at fault.
    ASSERT_NE(scene, nullptr) << error;
    const std::vector<CLight*>& lights = scene->GetLights();
    // 10000 light blocks plus the repeated first light make 10001 entries.
    ASSERT_EQ(lights.size(), numbers.size() / 3 + 1);
    for (std::size_t i = 0; i + 3 <= numbers.size(); i += 3) {
        // The lights keep file order, so the index divided by 3 finds the light that holds this
        // group of numbers.
        const CVector position = lights[i / 3]->GetPosition();
        const double read[3] = {position.GetX(), position.GetY(), position.GetZ()};
        for (std::size_t j = 0; j < 3; ++j) {
            const std::string& number = numbers[i + j];
            // std::from_chars does not accept a leading plus, while the reader does, so the plus
            // is skipped for the reference value. A minus is left in, as from_chars handles it.
            const char* first = number.data() + (number[0] == '+' ? 1 : 0);
            double expected = 0.0;
            std::from_chars(first, number.data() + number.size(), expected);
            // Bits are compared because == takes 0 and -0 as equal. A text such as "-0.00" must
            // keep its sign.
            ASSERT_EQ(std::memcmp(&read[j], &expected, sizeof expected), 0)
                << number << " read as " << read[j];
        }
    }
}
