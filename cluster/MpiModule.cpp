// The MPI module: the only code that calls MPI, built as a shared module that vemblo-render
// loads when an MPI launcher started it.

#include <mpi.h>
#include <time.h>

#include "cluster/SMpiFunctions.h"

namespace {

// How long a rank sleeps between looks at a request not yet done: short beside a run of bands,
// and long enough that a rank waiting for its work or for the others to end takes no core
// from the render threads (a blocking call here polls, a core's whole time).
constexpr long kWaitNanoseconds = 200'000;

int Ok(int result) {
    return result == MPI_SUCCESS ? 0 : 1;
}

// Waits for `request`, sleeping between looks; 0 when it is done.
int Wait(MPI_Request* request) {
    for (;;) {
        int done = 0;
        if (MPI_Test(request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) {
            return 1;
        }
        if (done != 0) {
            return 0;
        }
        const timespec pause{0, kWaitNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

int Init(int* argc, char*** argv, int* rank, int* size) {
    int provided = 0;
    if (MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        return 1;
    }
    MPI_Comm_rank(MPI_COMM_WORLD, rank);
    MPI_Comm_size(MPI_COMM_WORLD, size);
    return provided >= MPI_THREAD_FUNNELED ? 0 : 1;
}

void Finalize() {
    int initialized = 0;
    int finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    if (initialized != 0 && finalized == 0) {
        MPI_Finalize();
    }
}

void Abort(int status) {
    MPI_Abort(MPI_COMM_WORLD, status);
}

int Send(const void* data, int nBytes, int destination, int tag) {
    return Ok(MPI_Send(data, nBytes, MPI_BYTE, destination, tag, MPI_COMM_WORLD));
}

int Receive(void* data, int nBytes, int source, int tag) {
    MPI_Request request = MPI_REQUEST_NULL;
    if (MPI_Irecv(data, nBytes, MPI_BYTE, source, tag, MPI_COMM_WORLD, &request) != MPI_SUCCESS) {
        return 1;
    }
    return Wait(&request);
}

int Probe(int* arrived, int* source, int* tag, int* nBytes) {
    MPI_Status status;
    if (MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, arrived, &status) != MPI_SUCCESS) {
        return 1;
    }
    if (*arrived != 0) {
        *source = status.MPI_SOURCE;
        *tag = status.MPI_TAG;
        MPI_Get_count(&status, MPI_BYTE, nBytes);
    }
    return 0;
}

int Broadcast(void* data, int nBytes, int root) {
    MPI_Request request = MPI_REQUEST_NULL;
    if (MPI_Ibcast(data, nBytes, MPI_BYTE, root, MPI_COMM_WORLD, &request) != MPI_SUCCESS) {
        return 1;
    }
    return Wait(&request);
}

int Minimum(int value, int* least) {
    MPI_Request request = MPI_REQUEST_NULL;
    if (MPI_Iallreduce(&value, least, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request) !=
        MPI_SUCCESS) {
        return 1;
    }
    return Wait(&request);
}

int Gather(const void* data, int nBytes, void* gathered, int root) {
    MPI_Request request = MPI_REQUEST_NULL;
    if (MPI_Igather(data, nBytes, MPI_BYTE, gathered, nBytes, MPI_BYTE, root, MPI_COMM_WORLD,
                    &request) != MPI_SUCCESS) {
        return 1;
    }
    return Wait(&request);
}

constexpr SMpiFunctions kFunctions{Init,  Finalize,  Abort,   Send,  Receive,
                                   Probe, Broadcast, Minimum, Gather};

}  // namespace

extern "C" __attribute__((visibility("default"))) const SMpiFunctions* vemblo_mpi_functions() {
    return &kFunctions;
}
