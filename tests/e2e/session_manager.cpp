// A session manager that speaks X11 session management (XSMP) to its clients, as a desktop's
// does at log-out, driven over standard input and output:
//   out: "SESSION_MANAGER=<address>"  the address for the clients, once it listens
//   out: "registered <id>"            a client has registered
//   in:  "end"                        log out: asks every registered client to save itself
//                                     before a shutdown (interaction allowed), then, once each
//                                     has said it is done, tells it to die
//   out: "saved <id> <1|0>"           a client is done saving (whether it succeeded)
//   out: "cancelled <id>"             a client ended its interaction cancelling the shutdown
//   out: "closed <id>"                a client's connection closed
// It serves local connections only (its network ones go unanswered), and lets any local client
// in without authentication: it runs for one test on a private desktop.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxClients = 16;
constexpr int kMaxListeners = 8;

struct Client {
  SmsConn sms;
  IceConn ice;
  char* id;  // from malloc
};

Client clients[kMaxClients];
int client_count = 0;
int next_id = 1;
// Every open connection, from its acceptance on (a client is one once it speaks XSMP).
IceConn connections[kMaxClients];
int connection_count = 0;

void Forget(IceConn ice) {
  for (int i = 0; i < connection_count; ++i)
    if (connections[i] == ice) connections[i--] = connections[--connection_count];
}

Client* ClientOf(SmsConn sms) {
  for (int i = 0; i < client_count; ++i)
    if (clients[i].sms == sms) return &clients[i];
  return nullptr;
}

const char* IdOf(SmsConn sms) {
  const Client* client = ClientOf(sms);
  return client != nullptr && client->id != nullptr ? client->id : "?";
}

Status RegisterClient(SmsConn sms, SmPointer /*data*/, char* previous_id) {
  Client* client = ClientOf(sms);
  char id[64];
  std::snprintf(id, sizeof id, "ohm-e2e-%d-%d", static_cast<int>(getpid()), next_id++);
  client->id = ::strdup(previous_id != nullptr && *previous_id != '\0' ? previous_id : id);
  std::free(previous_id);
  SmsRegisterClientReply(sms, client->id);
  std::printf("registered %s\n", client->id);
  std::fflush(stdout);
  return 1;
}

void InteractRequest(SmsConn sms, SmPointer /*data*/, int /*dialog_type*/) { SmsInteract(sms); }

void InteractDone(SmsConn sms, SmPointer /*data*/, Bool cancel) {
  if (cancel) {
    std::printf("cancelled %s\n", IdOf(sms));
    std::fflush(stdout);
  }
}

// A client's own request for a checkpoint: not taken up.
void SaveYourselfRequest(SmsConn /*sms*/, SmPointer /*data*/, int /*save_type*/, Bool /*shutdown*/,
                         int /*interact_style*/, Bool /*fast*/, Bool /*global*/) {}

void SaveYourselfPhase2Request(SmsConn sms, SmPointer /*data*/) { SmsSaveYourselfPhase2(sms); }

void SaveYourselfDone(SmsConn sms, SmPointer /*data*/, Bool success) {
  std::printf("saved %s %d\n", IdOf(sms), success ? 1 : 0);
  std::fflush(stdout);
  SmsDie(sms);
}

void CloseConnection(SmsConn sms, SmPointer /*data*/, int count, char** reasons) {
  Client* client = ClientOf(sms);
  std::printf("closed %s\n", IdOf(sms));
  std::fflush(stdout);
  SmFreeReasons(count, reasons);
  IceConn ice = SmsGetIceConnection(sms);
  SmsCleanUp(sms);
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
  Forget(ice);
  if (client != nullptr) {
    std::free(client->id);
    *client = clients[--client_count];
  }
}

void SetProperties(SmsConn /*sms*/, SmPointer /*data*/, int count, SmProp** properties) {
  for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
  std::free(properties);
}

void DeleteProperties(SmsConn /*sms*/, SmPointer /*data*/, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

void GetProperties(SmsConn sms, SmPointer /*data*/) { SmsReturnProperties(sms, 0, nullptr); }

Status NewClient(SmsConn sms, SmPointer /*data*/, unsigned long* mask, SmsCallbacks* callbacks,
                 char** failure) {
  if (client_count == kMaxClients) {
    *failure = ::strdup("too many clients");
    return 0;
  }
  clients[client_count].sms = sms;
  clients[client_count].ice = SmsGetIceConnection(sms);
  clients[client_count].id = nullptr;
  ++client_count;
  *callbacks = {};
  callbacks->register_client.callback = RegisterClient;
  callbacks->interact_request.callback = InteractRequest;
  callbacks->interact_done.callback = InteractDone;
  callbacks->save_yourself_request.callback = SaveYourselfRequest;
  callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
  callbacks->save_yourself_done.callback = SaveYourselfDone;
  callbacks->close_connection.callback = CloseConnection;
  callbacks->set_properties.callback = SetProperties;
  callbacks->delete_properties.callback = DeleteProperties;
  callbacks->get_properties.callback = GetProperties;
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
          SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
          SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
  return 1;
}

Bool AnyHost(char* /*host*/) { return True; }  // the library frees the name

}  // namespace

int main() {
  char error[256];
  if (!SmsInitialize("ohm-e2e", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
    std::fprintf(stderr, "SmsInitialize: %s\n", error);
    return 1;
  }
  int listen_count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&listen_count, &listeners, sizeof error, error)) {
    std::fprintf(stderr, "IceListenForConnections: %s\n", error);
    return 1;
  }
  // The local transports only ("local/host:path", "unix/host:path"), named for the clients.
  IceListenObj served[kMaxListeners];
  int served_count = 0;
  char address[4096] = "";
  for (int i = 0; i < listen_count && served_count < kMaxListeners; ++i) {
    char* name = IceGetListenConnectionString(listeners[i]);
    if (std::strncmp(name, "local/", 6) == 0 || std::strncmp(name, "unix/", 5) == 0) {
      IceSetHostBasedAuthProc(listeners[i], AnyHost);
      served[served_count++] = listeners[i];
      if (address[0] != '\0') std::strncat(address, ",", sizeof address - std::strlen(address) - 1);
      std::strncat(address, name, sizeof address - std::strlen(address) - 1);
    }
    std::free(name);
  }
  if (served_count == 0) {
    std::fprintf(stderr, "no local transport to listen on\n");
    return 1;
  }
  std::printf("SESSION_MANAGER=%s\n", address);
  std::fflush(stdout);

  for (;;) {
    pollfd fds[1 + kMaxListeners + kMaxClients];
    int n = 0;
    fds[n++] = pollfd{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    for (int i = 0; i < served_count; ++i)
      fds[n++] =
          pollfd{.fd = IceGetListenConnectionNumber(served[i]), .events = POLLIN, .revents = 0};
    const int first_connection = n;
    for (int i = 0; i < connection_count; ++i)
      fds[n++] = pollfd{.fd = IceConnectionNumber(connections[i]), .events = POLLIN, .revents = 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;

    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char line[64];
      if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;  // the test has gone
      if (std::strncmp(line, "end", 3) == 0) {
        for (int i = 0; i < client_count; ++i)
          if (clients[i].id != nullptr)
            SmsSaveYourself(clients[i].sms, SmSaveBoth, True, SmInteractStyleAny, False);
      }
    }
    for (int i = 1; i < first_connection; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      IceAcceptStatus status;
      IceConn ice = IceAcceptConnection(served[i - 1], &status);
      if (ice == nullptr) continue;
      IceConnectStatus connect_status;
      while ((connect_status = IceConnectionStatus(ice)) == IceConnectPending)
        IceProcessMessages(ice, nullptr, nullptr);
      if (connect_status != IceConnectAccepted) {
        IceCloseConnection(ice);
      } else if (connection_count < kMaxClients) {
        connections[connection_count++] = ice;
      }
    }
    // The connections from the poll's start; processing one may close it.
    IceConn ready[kMaxClients];
    int ready_count = 0;
    for (int i = first_connection; i < n; ++i)
      if (fds[i].revents & (POLLIN | POLLHUP))
        ready[ready_count++] = connections[i - first_connection];
    for (int i = 0; i < ready_count; ++i) {
      int still_open = 0;
      for (int j = 0; j < connection_count; ++j) still_open |= connections[j] == ready[i];
      if (!still_open) continue;
      if (IceProcessMessages(ready[i], nullptr, nullptr) != IceProcessMessagesIOError) continue;
      // Gone without a word: the process ended.
      for (int j = 0; j < client_count; ++j) {
        if (clients[j].ice != ready[i]) continue;
        std::printf("closed %s\n", clients[j].id != nullptr ? clients[j].id : "?");
        std::fflush(stdout);
        SmsCleanUp(clients[j].sms);
        std::free(clients[j].id);
        clients[j] = clients[--client_count];
        break;
      }
      IceSetShutdownNegotiation(ready[i], False);
      IceCloseConnection(ready[i]);
      Forget(ready[i]);
    }
  }
}
