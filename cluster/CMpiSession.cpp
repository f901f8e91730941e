#include "cluster/CMpiSession.h"

#include <mpi.h>

#include <cstdlib>

bool CMpiSession::IsLaunched() {
    // Open MPI's launcher, PMIx (Open MPI 4 and 5, Slurm) and PMI (MPICH's Hydra, Slurm).
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

CMpiSession::CMpiSession(int* argc, char*** argv) {
    int provided = 0;
    if (MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        return;
    }
    m_bStarted = provided >= MPI_THREAD_FUNNELED;
    MPI_Comm_rank(MPI_COMM_WORLD, &m_nRank);
    MPI_Comm_size(MPI_COMM_WORLD, &m_nSize);
}

CMpiSession::~CMpiSession() {
    int initialized = 0;
    int finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    if (initialized != 0 && finalized == 0) {
        MPI_Finalize();
    }
}

void CMpiSession::Abort(int status) const {
    MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
}
