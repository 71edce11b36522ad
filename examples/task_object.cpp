// SPDX-License-Identifier: MIT
// The task instance and task objects: KSGETCURRENTTASKINSTANCE gives the calling
// process's instance handle, the one under which its own string tables are
// registered; a KsTaskObject carries a task handle and one value for its creator.
#include <cstdio>

#include <vorad/vorad.h>

// KsTaskObject keeps its handle and value for the creator and hands neither back, so
// a class that needs them keeps its own copy next to them.
class Session : public KsTaskObject {
  public:
    Session(std::uint16_t task, std::int16_t user) : KsTaskObject(task, user), user(user) {}
    std::int16_t user;
};

int main() {
    std::uint16_t instance = KSGETCURRENTTASKINSTANCE();
    std::printf("instance handle is non-zero: %s\n", instance != 0 ? "yes" : "no");
    std::printf("same handle on the next call: %s\n",
                KSGETCURRENTTASKINSTANCE() == instance ? "yes" : "no");

    // The program's own string table lives under that handle.
    ksRegisterStringTable(instance, 100, "Welcome");
    KsNlsStr welcome(100, instance);
    std::printf("string 100 of this program: %s\n", welcome.str());

    // Task objects go into lists like any other object.
    KsListMgr sessions(1, 4, 4);  // owns its sessions
    for (std::int16_t user = 1; user <= 3; ++user) {
        if (Session* session = new Session(instance, user)) {
            sessions.add(*session);
        }
    }
    std::printf("sessions: %u, the last for user %d\n", unsigned{sessions.count()},
                static_cast<Session*>(sessions[2])->user);
    return 0;
}
