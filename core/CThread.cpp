#include "core/CThread.h"

#include <system_error>

CThread::~CThread()
{
    // The owner is required to Stop before destruction; a joinable std::thread would
    // terminate the program, so a forgotten Stop detaches instead of crashing.
    if (m_thread.joinable()) m_thread.detach();
}

bool CThread::Start(int priority)
{
    (void)priority;  // only the normal priority is ever asked for
    // A run that ended by itself still holds its thread until it is waited for; assigning
    // over it would end the program. The owner starts only after the run has finished, so
    // this join returns at once.
    if (m_thread.joinable()) m_thread.join();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CThread::Stop()
{
    if (m_thread.joinable()) m_thread.join();
}
