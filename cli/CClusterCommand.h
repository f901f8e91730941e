#pragma once

#include <functional>

#include "cli/CRenderOptions.h"

/** \brief vemblo-render as a rank of an MPI job (launched by mpirun or srun): the render shared
 * between the ranks (CClusterRender), and only rank 0 speaking.
 */
class CClusterCommand {
public:
    /// What one process does (--join, --part, --print-scene), which rank 0 does alone.
    using AloneCommand = std::function<int(const CRenderOptions&)>;

    /// Starts MPI, parses the command line, and renders; returns the exit status, the same on
    /// every rank.
    static int Run(int argc, char* argv[], const AloneCommand& alone);
};
