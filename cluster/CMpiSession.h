#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "cluster/SMpiFunctions.h"

/** \brief The program's MPI session: MPI's module loaded and MPI started when an MPI launcher
 * (mpirun, srun) started the program, and ended when this object goes.
 *
 * MPI's libraries come with the module (vemblo-render-mpi.so, beside the program or in its
 * library directory), loaded only here: a run without a launcher loads none of them. Only the
 * main thread makes MPI calls (MPI_THREAD_FUNNELED): the render threads never do. Messages
 * are bytes; a failed call ends the whole job, as MPI's own default does.
 */
class CMpiSession {
public:
    /// Whether an MPI launcher started this process: only then is MPI started at all, so that
    /// a run without one is the plain program's.
    static bool IsLaunched();
    /// Whether the launcher made this process rank 0 (or says nothing of ranks): for what is
    /// said before MPI has started, or when it cannot.
    static bool IsFirstLaunched();

    /// Loads the module and starts MPI; IsStarted tells whether that worked, GetError why not.
    CMpiSession(int* argc, char*** argv);
    CMpiSession(const CMpiSession&) = delete;
    CMpiSession& operator=(const CMpiSession&) = delete;
    /// Ends MPI, once every rank has come here.
    ~CMpiSession();

    bool IsStarted() const { return m_bStarted; }
    const std::string& GetError() const { return m_error; }
    /// This process's rank, 0 to GetSize() − 1.
    int GetRank() const { return m_nRank; }
    /// The number of ranks.
    int GetSize() const { return m_nSize; }

    void Send(const void* data, int nBytes, int destination, int tag) const;
    /// Receives exactly `nBytes` from `source` with `tag`, waiting for them.
    void Receive(void* data, int nBytes, int source, int tag) const;
    /// Whether a message from any rank has come, without waiting; its source, tag and size.
    bool Probe(int* source, int* tag, int* nBytes) const;
    /// `nBytes` at `data` on `root` made every rank's.
    void Broadcast(void* data, int nBytes, int root) const;
    /// The least of every rank's `value`.
    int Minimum(int value) const;
    /// Every rank's `bytes` (the same size on every rank), in rank order, on `root`; empty on
    /// the others.
    std::vector<std::uint8_t> Gather(const std::vector<std::uint8_t>& bytes, int root) const;

    /// Small messages of whole numbers, little-endian whatever the ranks' machines.
    void SendWords(std::initializer_list<std::uint32_t> words, int destination, int tag) const;
    std::vector<std::uint32_t> ReceiveWords(std::size_t count, int source, int tag) const;
    /// `value` on `root` made every rank's.
    int BroadcastInt(int value, int root) const;
    /// `text` on `root` made every rank's.
    std::string BroadcastText(std::string text, int root) const;

    /// Ends every rank of the job at once with `status`.
    [[noreturn]] void Abort(int status) const;

private:
    // Ends the job when an MPI call failed.
    void Check(int result) const;

    void* m_module = nullptr;
    const SMpiFunctions* m_functions = nullptr;
    bool m_bStarted = false;
    int m_nRank = 0;
    int m_nSize = 1;
    std::string m_error;
};
