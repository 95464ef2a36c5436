// Starts a program and its baseline (and, if given, a reference) in turn on the X display and
// measures, for each, the time from the start until its window is shown: the window with the
// expected title is mapped, the program has drawn into it (as the X server's DAMAGE extension
// reports), and it has then answered a _NET_WM_PING, which Qt answers from its event loop.
// Everything the program does before its first frame is included. Pings alone do not mark the
// first frame: Qt can answer two pings in one pass over its X events and paint only after them.

#include "bench_process.h"
#include "bench_support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

using namespace brenvik::bench;

namespace {

constexpr int DEFAULT_ROUNDS = 21;
constexpr double TARGET_RATIO = 1.05;
constexpr auto START_LIMIT = std::chrono::seconds(30);

// The DAMAGE extension, spoken directly so that the benchmark needs no library beyond
// libxcb: the version query every client must send first, and a damage object that
// reports once when a window is first drawn into.
xcb_extension_t damage_extension = {"DAMAGE", 0};
constexpr uint8_t DAMAGE_QUERY_VERSION = 0;
constexpr uint8_t DAMAGE_CREATE = 1;
constexpr uint8_t DAMAGE_REPORT_NON_EMPTY = 3;

struct DamageQueryVersionRequest {
    uint8_t major_opcode;
    uint8_t minor_opcode;
    uint16_t length;
    uint32_t client_major_version;
    uint32_t client_minor_version;
};

struct DamageCreateRequest {
    uint8_t major_opcode;
    uint8_t minor_opcode;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

struct DamageNotifyEvent {
    uint8_t response_type;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
};

template <typename Request>
unsigned int send_damage_request(xcb_connection_t* connection, Request& request, uint8_t opcode,
                                 bool has_reply) {
    const xcb_protocol_request_t protocol{2, &damage_extension, opcode,
                                          static_cast<uint8_t>(has_reply ? 0 : 1)};
    iovec parts[4]{};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    parts[3].iov_len = -sizeof(request) & 3;
    return xcb_send_request(connection, has_reply ? XCB_REQUEST_CHECKED : 0, parts + 2, &protocol);
}

struct Launch {
    double mapped_ms = 0.0;
    double shown_ms = 0.0;
    // Processor time the program used in all; it sits idle once shown, so this is nearly
    // all start-up, and it is less disturbed than wall time by other load on the machine.
    double cpu_ms = 0.0;
};

// Ends the program and gives the processor time it used.
double stop_and_reap(pid_t pid) {
    kill(pid, SIGTERM);
    rusage usage{};
    int status = 0;
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1000.0 +
               static_cast<double>(time.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

class Display {
public:
    bool open() {
        int screen_number = 0;
        connection_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(connection_) != 0) {
            std::fprintf(stderr, "cannot connect to the X display\n");
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen_number; ++i) {
            xcb_screen_next(&screens);
        }
        root_ = screens.data->root;
        // The pointer rests in the screen's far corner, away from every window measured. A
        // fresh Xvfb puts it at the centre, where the program centres its window, while the
        // other windows open at the top left beside it: only the program would then handle
        // the pointer's entry (Qt's input device queries, enter events, the hover cursor)
        // before its first frame.
        const auto corner_x = static_cast<int16_t>(screens.data->width_in_pixels - 1);
        const auto corner_y = static_cast<int16_t>(screens.data->height_in_pixels - 1);
        xcb_generic_error_t* warp_error =
            xcb_request_check(connection_, xcb_warp_pointer_checked(connection_, XCB_NONE, root_, 0,
                                                                    0, 0, 0, corner_x, corner_y));
        if (warp_error != nullptr) {
            std::free(warp_error);
            std::fprintf(stderr, "cannot move the pointer aside\n");
            return false;
        }
        // Maps of top-level windows come as substructure events; Qt sends its answers to
        // pings to the root window with the structure mask.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
        if (error != nullptr) {
            std::free(error);
            std::fprintf(stderr, "cannot watch the root window\n");
            return false;
        }
        net_wm_name_ = atom("_NET_WM_NAME");
        wm_protocols_ = atom("WM_PROTOCOLS");
        net_wm_ping_ = atom("_NET_WM_PING");
        return open_damage();
    }

    ~Display() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    // Starts `program` and measures until its window titled `title...` is shown.
    std::optional<Launch> launch(const std::string& program, std::string_view title) {
        discard_pending_events();
        const Clock::time_point start = Clock::now();
        const pid_t pid = start_quietly({program});
        if (pid < 0) {
            return std::nullopt;
        }
        auto launch = watch(title, start);
        const double cpu_ms = stop_and_reap(pid);
        if (launch) {
            launch->cpu_ms = cpu_ms;
        } else {
            std::fprintf(stderr, "%s showed no window titled \"%.*s\" in time\n", program.c_str(),
                         static_cast<int>(title.size()), title.data());
        }
        return launch;
    }

private:
    std::optional<Launch> watch(std::string_view title, Clock::time_point start) {
        const Clock::time_point deadline = start + START_LIMIT;
        // Every new top-level window is watched for drawing from its creation on, before
        // its title is known, so that no drawing can come before the watch.
        std::set<xcb_window_t> drawn;
        xcb_window_t window = XCB_NONE;
        bool pinged = false;
        Launch launch;
        for (;;) {
            xcb_generic_event_t* event = next_event(deadline);
            if (event == nullptr) {
                return std::nullopt;
            }
            const auto type = static_cast<uint8_t>(event->response_type & ~0x80);
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                if (created->parent == root_) {
                    watch_drawing(created->window);
                }
            } else if (type == damage_notify_) {
                drawn.insert(reinterpret_cast<const DamageNotifyEvent*>(event)->drawable);
            } else if (type == XCB_MAP_NOTIFY && window == XCB_NONE) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->event == root_ && map->override_redirect == 0 &&
                    title_of(map->window).starts_with(title)) {
                    launch.mapped_ms = milliseconds_between(start, Clock::now());
                    window = map->window;
                }
            } else if (type == XCB_CLIENT_MESSAGE && pinged) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == wm_protocols_ && message->data.data32[0] == net_wm_ping_ &&
                    message->data.data32[2] == window) {
                    launch.shown_ms = milliseconds_between(start, Clock::now());
                    std::free(event);
                    return launch;
                }
            }
            std::free(event);
            if (window != XCB_NONE && !pinged && drawn.contains(window)) {
                ping(window);
                pinged = true;
            }
        }
    }

    xcb_generic_event_t* next_event(Clock::time_point deadline) {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                return event;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) {
                return nullptr;
            }
            pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&watched, 1, static_cast<int>(left.count()));
        }
    }

    void discard_pending_events() {
        xcb_flush(connection_);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    void ping(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = wm_protocols_;
        message.data.data32[0] = net_wm_ping_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = window;
        // With no event mask the message goes to the client that created the window.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    std::string title_of(xcb_window_t window) {
        for (const xcb_atom_t property : {net_wm_name_, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 0, window, property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                       nullptr);
            if (reply == nullptr) {
                continue;
            }
            std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                              static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!title.empty()) {
                return title;
            }
        }
        return {};
    }

    bool open_damage() {
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection_, &damage_extension);
        if (extension == nullptr || extension->present == 0) {
            std::fprintf(stderr, "the X server has no DAMAGE extension\n");
            return false;
        }
        damage_notify_ = extension->first_event;
        DamageQueryVersionRequest request{0, DAMAGE_QUERY_VERSION, 0, 1, 1};
        const unsigned int sequence =
            send_damage_request(connection_, request, DAMAGE_QUERY_VERSION, true);
        xcb_generic_error_t* error = nullptr;
        void* reply = xcb_wait_for_reply(connection_, sequence, &error);
        std::free(reply);
        if (error != nullptr) {
            std::free(error);
            std::fprintf(stderr, "the X server refused the DAMAGE version\n");
            return false;
        }
        return true;
    }

    // A window that is gone by the time the request arrives only yields an error event,
    // which the watch ignores; the damage object goes with its window.
    void watch_drawing(xcb_window_t window) {
        DamageCreateRequest request{
            0, DAMAGE_CREATE, 0, xcb_generate_id(connection_), window, DAMAGE_REPORT_NON_EMPTY, {}};
        send_damage_request(connection_, request, DAMAGE_CREATE, false);
        xcb_flush(connection_);
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        if (reply == nullptr) {
            return XCB_NONE;
        }
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t net_wm_name_ = XCB_NONE;
    xcb_atom_t wm_protocols_ = XCB_NONE;
    xcb_atom_t net_wm_ping_ = XCB_NONE;
    uint8_t damage_notify_ = 0;
};

struct Subject {
    std::string program;
    std::string title;
    std::vector<double> mapped_ms;
    std::vector<double> shown_ms;
    std::vector<double> cpu_ms;
};

} // namespace

int main(int argc, char** argv) {
    // PROGRAM TITLE BASELINE BASELINE_TITLE, then a reference and its title, rounds, or both.
    // A round count that is not a positive number (a title in its place, say) would leave
    // nothing to take the median of.
    const bool has_reference = argc >= 7;
    const bool has_rounds = argc % 2 == 0;
    const int rounds = has_rounds ? std::atoi(argv[argc - 1]) : DEFAULT_ROUNDS;
    if (argc < 5 || argc > 8 || rounds < 1) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM TITLE BASELINE BASELINE_TITLE [REFERENCE REFERENCE_TITLE] "
                     "[ROUNDS]\n",
                     argv[0]);
        return SETUP_FAILED;
    }
    Display display;
    if (!display.open()) {
        return SETUP_FAILED;
    }
    // The reference, if any, starts in the same rounds as the other two, so that all three
    // meet the same load on the machine; it is reported for information only.
    std::vector<Subject> subjects{{argv[1], argv[2], {}, {}, {}}, {argv[3], argv[4], {}, {}, {}}};
    if (has_reference) {
        subjects.push_back({argv[5], argv[6], {}, {}, {}});
    }

    // One unmeasured start of each fills the file cache and the font cache.
    for (Subject& subject : subjects) {
        if (!display.launch(subject.program, subject.title)) {
            return SETUP_FAILED;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        // Each takes every place in the order in turn.
        for (std::size_t turn = 0; turn < subjects.size(); ++turn) {
            Subject& subject = subjects[(static_cast<std::size_t>(round) + turn) % subjects.size()];
            const auto launch = display.launch(subject.program, subject.title);
            if (!launch) {
                return SETUP_FAILED;
            }
            subject.mapped_ms.push_back(launch->mapped_ms);
            subject.shown_ms.push_back(launch->shown_ms);
            subject.cpu_ms.push_back(launch->cpu_ms);
        }
    }

    const Subject& program = subjects[0];
    const Subject& baseline = subjects[1];
    for (const auto& [subject, name] : {std::pair{&program, "program "}, {&baseline, "baseline"}}) {
        std::printf("%s mapped ms: %s\n", name, samples_text(subject->mapped_ms).c_str());
        std::printf("%s shown ms:  %s\n", name, samples_text(subject->shown_ms).c_str());
    }
    if (has_reference) {
        std::printf("reference shown ms: %s\n", samples_text(subjects[2].shown_ms).c_str());
    }
    std::printf("program  cpu ms:    %s\n", samples_text(program.cpu_ms).c_str());
    std::printf("baseline cpu ms:    %s\n", samples_text(baseline.cpu_ms).c_str());
    std::printf("cpu (for information): median %.1f ms against %.1f ms, ratio %.3f\n",
                median(program.cpu_ms), median(baseline.cpu_ms),
                median(program.cpu_ms) / median(baseline.cpu_ms));
    std::printf("mapped (for information): median %.1f ms against %.1f ms, ratio %.3f\n",
                median(program.mapped_ms), median(baseline.mapped_ms),
                median(program.mapped_ms) / median(baseline.mapped_ms));
    if (has_reference) {
        const Subject& reference = subjects[2];
        std::printf("%s (for information): median %.1f ms, %.3f times the baseline, using %.1f ms "
                    "of processor time; the program takes %.3f times as long\n",
                    reference.title.c_str(), median(reference.shown_ms),
                    median(reference.shown_ms) / median(baseline.shown_ms),
                    median(reference.cpu_ms),
                    median(program.shown_ms) / median(reference.shown_ms));
    }
    const bool met = report_ratio("start-up to the first shown window", median(program.shown_ms),
                                  median(baseline.shown_ms), TARGET_RATIO, "ms");
    return met ? TARGET_MET : TARGET_MISSED;
}
