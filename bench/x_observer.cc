// x_observer: watches an X display from outside the program under test and
// prints, one line each, with CLOCK_MONOTONIC seconds:
//
//     mapped <t> <window>                 a top-level window was mapped
//     paint <t> <window> <hash> <pixels>  its contents changed; <hash> is of its
//                                         pixels, <pixels> how many differ from
//                                         its previous picture (all at the first)
//
// bench/startup.py starts it before the program, stops it after the run has
// settled, and reads: the window mapped, its first paint (the first change
// after mapping), and the filled form (the last change larger than a text
// caret's blink, which goes on for as long as a field has the focus). No code
// of the program is involved, so the figures hold for Keyloom and the bare
// floor alike.
//
// It stops on SIGTERM or when standard input closes. With X_OBSERVER_DUMP set
// to a folder, it also writes every picture there as <n>.ppm, to see what
// each paint showed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;

void on_term(int) { g_stop = 1; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void dump_ppm(const XImage* image, const char* dir) {
  static int n = 0;
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%03d.ppm", dir, n++);
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      // XGetPixel is slow but this is a diagnostic path.
      const unsigned long px = XGetPixel(const_cast<XImage*>(image), x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                    static_cast<unsigned char>(px >> 8),
                                    static_cast<unsigned char>(px)};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  std::fclose(f);
}

struct Picture {
  std::uint64_t hash = 0;     // FNV-1a over the pixels: equal hashes, equal pictures
  std::uint64_t changed = 0;  // pixels that differ from the previous picture
};

// The window's picture, compared with the previous one kept in `previous`.
Picture take_picture(Display* dpy, Window w, std::vector<unsigned char>* previous) {
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(dpy, w, &attrs) == 0 || attrs.map_state != IsViewable) return {};
  XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Picture picture;
  picture.hash = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
  const std::size_t size =
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
  for (std::size_t i = 0; i < size; ++i) {
    picture.hash ^= bytes[i];
    picture.hash *= 1099511628211ull;
  }
  const std::size_t pixel = static_cast<std::size_t>(image->bits_per_pixel + 7) / 8;
  if (previous->size() != size) {
    picture.changed = static_cast<std::uint64_t>(image->width) * image->height;
  } else {
    for (int y = 0; y < image->height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * image->bytes_per_line;
      for (int x = 0; x < image->width; ++x) {
        const std::size_t at = row + static_cast<std::size_t>(x) * pixel;
        for (std::size_t b = 0; b < pixel; ++b) {
          if (bytes[at + b] != (*previous)[at + b]) {
            ++picture.changed;
            break;
          }
        }
      }
    }
  }
  previous->assign(bytes, bytes + size);
  if (const char* dir = std::getenv("X_OBSERVER_DUMP")) dump_ppm(image, dir);
  XDestroyImage(image);
  return picture;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "x_observer: cannot open the display\n");
    return 1;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    std::fprintf(stderr, "x_observer: the display has no DAMAGE extension\n");
    return 1;
  }
  // Windows come and go under us; a request on a gone one is no failure.
  XSetErrorHandler(ignore_errors);
  signal(SIGTERM, on_term);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  std::printf("ready %.6f\n", now());
  std::fflush(stdout);

  std::map<Window, Damage> watched;
  std::map<Window, std::vector<unsigned char>> pictures;
  pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (g_stop == 0) {
    if (XPending(dpy) == 0) {
      if (poll(fds, 2, 100) < 0) continue;
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
        char c;
        if (read(STDIN_FILENO, &c, 1) <= 0) break;
      }
      if (XPending(dpy) == 0) continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    const double t = now();
    if (ev.type == MapNotify && !ev.xmap.override_redirect) {
      const Window w = ev.xmap.window;
      std::printf("mapped %.6f %lu\n", t, w);
      if (watched.count(w) == 0) watched[w] = XDamageCreate(dpy, w, XDamageReportNonEmpty);
    } else if (ev.type == damage_event + XDamageNotify) {
      const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&ev);
      XDamageSubtract(dpy, d->damage, None, None);
      const Picture picture = take_picture(dpy, d->drawable, &pictures[d->drawable]);
      std::printf("paint %.6f %lu %016llx %llu\n", t, d->drawable,
                  static_cast<unsigned long long>(picture.hash),
                  static_cast<unsigned long long>(picture.changed));
    }
    std::fflush(stdout);
  }
  XCloseDisplay(dpy);
  return 0;
}
