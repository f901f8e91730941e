#pragma once

/** \brief The program's MPI session: started when the program was launched by an MPI
 * launcher (mpirun, srun), ended when this object goes.
 *
 * Only the main thread makes MPI calls (MPI_THREAD_FUNNELED): the render threads never do.
 */
class CMpiSession {
public:
    /// Whether an MPI launcher started this process: only then is MPI started at all, so that
    /// a run without one is the plain program's.
    static bool IsLaunched();

    /// Starts MPI; IsStarted tells whether that worked.
    CMpiSession(int* argc, char*** argv);
    CMpiSession(const CMpiSession&) = delete;
    CMpiSession& operator=(const CMpiSession&) = delete;
    /// Ends MPI, once every rank has come here.
    ~CMpiSession();

    bool IsStarted() const { return m_bStarted; }
    /// This process's rank, 0 to GetSize() − 1.
    int GetRank() const { return m_nRank; }
    /// The number of ranks.
    int GetSize() const { return m_nSize; }

    /// Ends every rank of the job at once with `status`; for what leaves the ranks unable to
    /// go on together.
    [[noreturn]] void Abort(int status) const;

private:
    bool m_bStarted = false;
    int m_nRank = 0;
    int m_nSize = 1;
};
