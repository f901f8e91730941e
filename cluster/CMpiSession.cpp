/*
 * Loads the MPI module at run time and makes each MPI call through the table of functions it hands
 * over. The constructor loads the module, fetches the table and starts MPI, and stops at the first
 * step that fails, leaving the reason in m_error. The calls use the table without testing it, so
 * they may be made only after IsStarted has returned true. Their results go through Check, so a
 * caller has no error to handle: a failed call does not return.
 */
#include "cluster/CMpiSession.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// The directory of the running program.
std::string ProgramDirectory() {
    std::vector<char> path(PATH_MAX + 1);
    // readlink writes no terminating zero, so the string is built from the returned length. For
    // /opt/bin/tool the result is /opt/bin.
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (size <= 0) {
        return ".";
    }
    const std::string program(path.data(), static_cast<std::size_t>(size));
    return program.substr(0, program.rfind('/'));
}

}  // namespace

bool CMpiSession::IsFirstLaunched() {
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
        // The first variable that is set decides, even if a later one says otherwise; with none
        // set the process counts as first.
        if (const char* rank = std::getenv(name)) {
            return std::string(rank) == "0";
        }
    }
    return true;
}

bool CMpiSession::IsLaunched() {
    // Open MPI's launcher, PMIx (Open MPI 4 and 5, Slurm) and PMI (MPICH's Hydra, Slurm).
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
        // Being set is enough here; the value is not read.
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

CMpiSession::CMpiSession(int* argc, char*** argv) {
    // Beside the program in the build tree, in its library directory once installed. MPI's
    // own components are loaded later and need its symbols: hence global.
    const std::string directory = ProgramDirectory();
    for (const std::string& path :
         {directory + "/" VEMBLO_MPI_MODULE, directory + "/" VEMBLO_MPI_MODULE_INSTALLED}) {
        // RTLD_NOW makes a module with unresolved functions fail here, where the reason can be
        // kept, and not at a later call.
        m_module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (m_module != nullptr) {
            break;
        }
        const char* reason = ::dlerror();
        // A miss on the first path leaves its message even when the second path loads, so m_error
        // means something only when IsStarted is false.
        m_error = "cannot load the MPI module: " + (reason != nullptr ? std::string(reason) : path);
    }
    if (m_module == nullptr) {
        return;
    }
    using Getter = const SMpiFunctions* (*)();
    const auto getter = reinterpret_cast<Getter>(::dlsym(m_module, VEMBLO_MPI_FUNCTIONS));
    m_functions = getter != nullptr ? getter() : nullptr;
    if (m_functions == nullptr) {
        m_error = "the MPI module has no " VEMBLO_MPI_FUNCTIONS;
        return;
    }
    // The rank and size are filled in by this call; until then they stand at 0 and 1, as for a
    // single process.
    m_bStarted = m_functions->m_init(argc, argv, &m_nRank, &m_nSize) == 0;
    if (!m_bStarted) {
        m_error = "MPI could not be started";
    }
}

CMpiSession::~CMpiSession() {
    // The module stays loaded: MPI's libraries may have handlers of their own to the end.
    if (m_functions != nullptr) {
        m_functions->m_finalize();
    }
}

void CMpiSession::Check(int result) const {
    if (result != 0) {
        Abort(1);
    }
}

void CMpiSession::Send(const void* data, int nBytes, int destination, int tag) const {
    Check(m_functions->m_send(data, nBytes, destination, tag));
}

void CMpiSession::Receive(void* data, int nBytes, int source, int tag) const {
    Check(m_functions->m_receive(data, nBytes, source, tag));
}

bool CMpiSession::Probe(int* source, int* tag, int* nBytes) const {
    int arrived = 0;
    Check(m_functions->m_probe(&arrived, source, tag, nBytes));
    return arrived != 0;
}

void CMpiSession::Broadcast(void* data, int nBytes, int root) const {
    Check(m_functions->m_broadcast(data, nBytes, root));
}

int CMpiSession::Minimum(int value) const {
    int least = value;
    Check(m_functions->m_minimum(value, &least));
    return least;
}

std::vector<std::uint8_t> CMpiSession::Gather(const std::vector<std::uint8_t>& bytes,
                                              int root) const {
    // Only the root needs room for the result: 4 ranks with 32 bytes each make 128, and rank 2's
    // begin at byte 64.
    std::vector<std::uint8_t> gathered(
        m_nRank == root ? bytes.size() * static_cast<std::size_t>(m_nSize) : 0);
    Check(
        m_functions->m_gather(bytes.data(), static_cast<int>(bytes.size()), gathered.data(), root));
    return gathered;
}

void CMpiSession::SendWords(std::initializer_list<std::uint32_t> words, int destination,
                            int tag) const {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t word : words) {
        // The lowest byte goes first: 0x01020304 is sent as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    Send(bytes.data(), static_cast<int>(bytes.size()), destination, tag);
}

std::vector<std::uint32_t> CMpiSession::ReceiveWords(std::size_t count, int source, int tag) const {
    // The count must be the sender's, as the receive is for exactly 4 bytes a word: 3 words are 12
    // bytes.
    std::vector<std::uint8_t> bytes(4 * count);
    Receive(bytes.data(), static_cast<int>(bytes.size()), source, tag);
    std::vector<std::uint32_t> words(count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 5 belongs to word 1 and is shifted by 8 bits. The words start at zero, so the bytes
        // can be joined with an or.
        words[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
    }
    return words;
}

int CMpiSession::BroadcastInt(int value, int root) const {
    std::int32_t word = value;
    Broadcast(&word, sizeof word, root);
    return word;
}

std::string CMpiSession::BroadcastText(std::string text, int root) const {
    // The length goes first so that the other ranks can make room for the text. An empty text
    // still takes both broadcasts, on every rank alike.
    const int size = BroadcastInt(static_cast<int>(text.size()), root);
    if (m_nRank != root) {
        text.assign(static_cast<std::size_t>(size), '\0');
    }
    Broadcast(text.data(), size, root);
    return text;
}

void CMpiSession::Abort(int status) const {
    if (m_functions != nullptr) {
        m_functions->m_abort(status);
    }
    // Ends the process if there is no table or the call above returns. _Exit runs no destructors,
    // so MPI is not finalized on this way out.
    std::_Exit(status);
}
