#pragma once

#include <ostream>

#include "cli/CRenderOptions.h"

/** \brief vemblo-render --join: checks that the part files given are all the parts of one
 * picture, each once and whole, and writes from them the file a single render writes.
 */
class CPartJoin {
public:
    /// Joins the part files in `options`' scene list into its output; returns the exit status,
    /// with the messages on `err`. Nothing is written unless every check passes.
    static int Run(const CRenderOptions& options, std::ostream& err);
};
