/*
 * Holds the current application object's pointer, set on construction and cleared on destruction
 * if still current.
 */
#include "shell/CAppHost.h"

namespace {

CAppHost* g_pHost = nullptr;

}  // namespace

CAppHost* CAppHost::Get() {
    return g_pHost;
}

CAppHost::CAppHost() {
    g_pHost = this;
}

CAppHost::~CAppHost() {
    if (g_pHost == this) {
        g_pHost = nullptr;
    }
}
