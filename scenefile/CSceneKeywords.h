#pragma once

#include <string_view>

/** \brief The words a scene file gives meaning to: the blocks' keywords and their properties.
 *
 * Keywords are read in any letter case. Most words of a large scene are property names, so
 * a word is told by its length and first letter, and then compared with the one or two
 * keywords that share them, rather than with every keyword in turn.
 */
class CSceneKeywords {
public:
    enum class EWord {
        Unknown,
        // The blocks.
        Picture,
        Camera,
        Light,
        Sphere,
        Plane,
        Triangle,
        Mesh,
        // The properties, every block's.
        Width,
        Height,
        Background,
        Direction,
        Eye,
        Horizontal,
        Vertical,
        Position,
        Colour,
        Centre,
        Radius,
        Equation,
        Vertices,
        File,
        Smooth,
        Scale,
        Rotate,
        Translate,
        Matrix,
        Ambient,
        Diffuse,
        DiffuseExponent,
        Specular,
        SpecularExponent,
        Reflectance,
        Tiles,
        Wood,
        Noise
    };

    /// The keyword `word` is, in any letter case; Unknown for any other word.
    static EWord Find(std::string_view word);
    /// Whether `word` is a block's keyword.
    static bool IsBlock(EWord word) { return word >= EWord::Picture && word <= EWord::Mesh; }
    /// Whether `word` is `keyword` (lower case letters and '_') in any letter case.
    static bool Matches(std::string_view word, std::string_view keyword);
};
