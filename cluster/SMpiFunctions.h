#pragma once

/** \brief The few MPI calls the cluster render makes, as the MPI module (MpiModule.cpp, loaded
 * only under an MPI launcher) provides them: so that a plain run neither loads nor links MPI's
 * libraries. Messages are bytes; every call returns 0 on success.
 */
struct SMpiFunctions {
    /// Starts MPI with only the main thread making calls; sets this rank and the rank count.
    int (*m_init)(int* argc, char*** argv, int* rank, int* size);
    /// Ends MPI, if it was started and not ended.
    void (*m_finalize)();
    /// Ends every rank of the job with `status`.
    void (*m_abort)(int status);
    int (*m_send)(const void* data, int nBytes, int destination, int tag);
    /// Receives exactly `nBytes` from `source` with `tag`.
    int (*m_receive)(void* data, int nBytes, int source, int tag);
    /// Whether a message from any rank has come (`*arrived`), and its source, tag and size.
    int (*m_probe)(int* arrived, int* source, int* tag, int* nBytes);
    int (*m_broadcast)(void* data, int nBytes, int root);
    /// The least of every rank's `value`.
    int (*m_minimum)(int value, int* least);
    /// Every rank's `nBytes` at `data`, in rank order, into `gathered` on `root` (which holds
    /// the ranks' count times `nBytes` there; ignored elsewhere).
    int (*m_gather)(const void* data, int nBytes, void* gathered, int root);
};

/// The name of the module's one exported function, which returns its SMpiFunctions.
#define VEMBLO_MPI_FUNCTIONS "vemblo_mpi_functions"
