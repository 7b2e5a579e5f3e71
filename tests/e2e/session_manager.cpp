// A minimal X session manager for the end-to-end tests: it speaks XSMP (the X Session
// Management Protocol, through libSM) to the programs that connect to it, as a
// desktop's session manager does at a logout.
//
// It prints its address (the value for SESSION_MANAGER) on the first line of standard
// output, then "registered" once a client has registered. When a line "end" arrives on
// standard input it ends the session: SaveYourself with shutdown, and, once the client
// says it is done, Die. It prints "saved" and "closed" as the client answers, and exits
// 0 once the client has closed its connection, or 1 after a time-out of 30 s.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Client {
    SmsConn conn = nullptr;
    bool registered = false;
    bool ending = false;
    bool closed = false;
};

Client gClient;
std::vector<IceConn> gConnections;

void Say(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// The tests run on one machine as one user: any local client may connect.
Bool AnyHost(char*) { return True; }

Status RegisterClient(SmsConn conn, SmPointer, char* previousId)
{
    if (previousId) std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    std::free(id);
    gClient.registered = true;
    Say("registered");
    return 1;
}

void InteractRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void InteractDone(SmsConn, SmPointer, Bool) {}
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

void SaveYourselfDone(SmsConn conn, SmPointer, Bool success)
{
    if (!gClient.ending) return;
    Say(success ? "saved" : "save failed");
    SmsDie(conn);
}

void CloseConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    gClient.closed = true;
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**)
{
    gClient.conn = conn;
    *mask = 0;
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

void Accept(IceListenObj listener)
{
    IceAcceptStatus accepted;
    IceConn ice = IceAcceptConnection(listener, &accepted);
    if (!ice || accepted != IceAcceptSuccess) return;
    // The connection setup, then the protocol setup for XSMP, arrive as messages.
    IceConnectStatus status;
    while ((status = IceConnectionStatus(ice)) == IceConnectPending) {
        if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) break;
    }
    if (status == IceConnectAccepted)
        gConnections.push_back(ice);
    else
        IceCloseConnection(ice);
}

}  // namespace

int main()
{
    char error[256] = "";
    if (!SmsInitialize("quendrix-tests", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 2;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 2;
    }
    for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char* address = IceComposeNetworkIdList(count, listeners);
    Say(address);
    std::free(address);

    const time_t deadline = std::time(nullptr) + 30;
    std::string input;
    while (!gClient.closed && std::time(nullptr) < deadline) {
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        for (int i = 0; i < count; ++i) fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn c : gConnections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (poll(fds.data(), fds.size(), 200) <= 0) continue;

        if (fds[0].revents & POLLIN) {
            char buf[64];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) input.append(buf, size_t(n));
            if (input.find("end\n") != std::string::npos && gClient.registered && !gClient.ending) {
                input.clear();
                gClient.ending = true;
                SmsSaveYourself(gClient.conn, SmSaveBoth, True, SmInteractStyleNone, False);
            }
        }
        for (int i = 0; i < count; ++i)
            if (fds[size_t(1 + i)].revents & POLLIN) Accept(listeners[i]);
        const size_t first = size_t(1 + count);
        std::vector<IceConn> open;
        for (size_t k = 0; k < gConnections.size(); ++k) {
            IceConn c = gConnections[k];
            if (first + k < fds.size() && (fds[first + k].revents & (POLLIN | POLLHUP | POLLERR))) {
                if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError) {
                    // The client went without closing its connection.
                    IceSetShutdownNegotiation(c, False);
                    IceCloseConnection(c);
                    if (gClient.ending) gClient.closed = true;
                    continue;
                }
            }
            if (gClient.closed) break;
            open.push_back(c);
        }
        gConnections = open;
    }
    IceFreeListenObjs(count, listeners);
    if (!gClient.closed) {
        Say("timed out");
        return 1;
    }
    Say("closed");
    return 0;
}
