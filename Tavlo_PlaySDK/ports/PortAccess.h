#pragma once
// How an export reaches its port: the port number checked once, then the export's
// body run on the port. A refused number runs nothing and gives the refusal.

#include <cstdint>

#include "ports/PlayerPort.h"

namespace tavlo {

// body(port) for a client's port number; refusal above 127.
template <typename R, typename Body>
R WithPort(uint32_t nPort, R refusal, Body&& body)
{
    PlayerPort* p = ClientPort(nPort);
    return p != nullptr ? R(body(*p)) : refusal;
}

// body(port) for a client's port with a file or stream open on it; refusal otherwise.
template <typename R, typename Body>
R WithOpenPort(uint32_t nPort, R refusal, Body&& body)
{
    PlayerPort* p = ClientPort(nPort);
    return p != nullptr && p->m_Stream.m_bOpen.load() ? R(body(*p)) : refusal;
}

} // namespace tavlo
