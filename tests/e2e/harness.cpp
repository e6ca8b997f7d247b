/*
 * Runs a door process with its sysop and its caller on real terminals or sockets, and turns the
 * bytes each side receives into a screen that can be searched. Pump is the centre: it starts the
 * telnet client when one is due, reads both descriptors into their Screens, answers terminal
 * probes and collects ended children. No thread does this in the background, so output is taken in
 * only while some method pumps; the waits, the screen accessors and a send that finds no room do
 * so. The constructor prepares directory, terminals and environment before starting the door, and
 * the destructor ends the children before it removes the directory.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door_process.h"
#include "platform/host/line/code_page_437.h"
#include "temporary_directory.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
constexpr int Rows = 25;
constexpr int Columns = 80;
constexpr std::string_view ClearScreen = "\x1b[2J";
constexpr std::string_view RipQuery = "\x1b[!";

// ANSI colour index to the PC's colour number.
constexpr int PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Packs six bits into each continuation byte, with the length marked in the lead byte: the full
// block U+2588 becomes E2 96 88. Surrogates and values past U+10FFFF are not checked for.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The size belongs to the terminal pair, so setting it on the master is what the program on the
// slave sees. A change also sends SIGWINCH to the foreground process group there.
void SetWindowSize(int fd, int rows = Rows, int columns = Columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(fd, TIOCSWINSZ, &size);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// One side's terminal: the raw bytes and a libvterm screen fed with them. For the caller it
// behaves as a BBS terminal: code page 437 bytes are glyphs, ESC[2J also homes the cursor, and
// the RIP query is not drawn.
class Screen {
 public:
  Screen(bool bbs_terminal, bool cp437, int rows = Rows, int columns = Columns)
      : bbs_(bbs_terminal), cp437_(cp437), rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table, so the table is static and outlives the
    // constructor. It also keeps `this` for OnDamage, which is why a Screen must stay at one
    // address and is not copyable.
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.damage = OnDamage;
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(std::string_view bytes) {
    // Recorded before anything is held back or rewritten, so searches of Raw() see the exact
    // bytes, including the queries that are not drawn.
    raw_ += bytes;
    std::string text = held_ + std::string(bytes);
    held_.clear();
    if (bbs_) {
      // Hold back a tail that may be the start of a sequence this terminal treats specially.
      for (std::string_view special : {ClearScreen, RipQuery}) {
        // Tries the longest tail first, and starts one byte short of the sequence because a
        // complete one needs no holding. A chunk ending in ESC [ leaves those two bytes in held_;
        // if the next chunk starts with 2J, the joined text is recognised as a clear.
        for (std::size_t n = std::min(special.size() - 1, text.size()); n > 0; --n) {
          if (std::string_view(text).substr(text.size() - n) == special.substr(0, n) &&
              n > held_.size()) {
            held_ = text.substr(text.size() - n);
            break;
          }
        }
      }
      text.resize(text.size() - held_.size());
      std::string drawn;
      for (std::size_t at = 0; at < text.size();) {
        std::string_view rest = std::string_view(text).substr(at);
        if (rest.starts_with(ClearScreen)) {
          // Clearing alone leaves the cursor where it was in libvterm, so the home sequence is
          // added.
          drawn += "\x1b[2J\x1b[H";
          at += ClearScreen.size();
        } else if (rest.starts_with(RipQuery)) {
          at += RipQuery.size();
        } else {
          auto byte = static_cast<std::uint8_t>(text[at++]);
          // The emulator is in UTF-8 mode, so high bytes must be converted first. Bytes below 0x80
          // pass unchanged, which keeps escape sequences and line ends working.
          if (cp437_ && byte >= 0x80) {
            platform::AppendGlyphUtf8(drawn, byte);
          } else {
            drawn += static_cast<char>(byte);
          }
        }
      }
      text = std::move(drawn);
    }
    vterm_input_write(vt_, text.data(), text.size());
  }

  // Gives the default Cell (blank, grey on black) when libvterm has no cell at that position.
  // Default colours are left at the Cell's own 7 and 0.
  Cell At(int row, int column) const {
    VTermScreenCell cell{};
    Cell result;
    if (vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell) == 0) return result;
    result.ch = cell.chars[0] != 0 ? cell.chars[0] : U' ';
    result.bold = cell.attrs.bold != 0;
    result.blink = cell.attrs.blink != 0;
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
      result.fg = PcColour[cell.fg.indexed.idx & 7] + (cell.fg.indexed.idx >= 8 ? 8 : 0);
    // ANSI red is index 1, which maps to 4 and becomes 12 when bold. A bright index such as 9 is
    // already 12 here, and the test for less than 8 keeps it from being raised twice.
    if (result.bold && result.fg < 8) result.fg += 8;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
      result.bg = PcColour[cell.bg.indexed.idx & 7];
    return result;
  }

  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) AppendUtf8(text, At(row, column).ch);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Rows are joined by line feeds after their trailing blanks are gone, so a searched text cannot
  // run on from one row to the next, nor match blanks at the end of a row.
  std::string All() const {
    std::string text;
    for (int row = 0; row < rows_; ++row) text += Row(row) + "\n";
    return text;
  }

  void Resize(int rows, int columns) {
    // The new size is stored first because vterm_set_size may call OnDamage, which reads columns_
    // through Row.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows_, columns_);
  }

  int CursorRow() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return position.row;
  }

  const std::string& Raw() const { return raw_; }
  // Every row as it stood after each change, so that a text later cleared can still be found.
  const std::string& History() const { return history_; }

 private:
  // Records the whole row even if one cell changed, so a text drawn piece by piece appears
  // complete in the last record. end_row is exclusive.
  static int OnDamage(VTermRect rect, void* user) {
    auto* self = static_cast<Screen*>(user);
    for (int row = rect.start_row; row < rect.end_row; ++row)
      self->history_ += self->Row(row) + "\n";
    return 1;
  }

  bool bbs_ = false;
  bool cp437_ = false;
  int rows_ = Rows, columns_ = Columns;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  // Only ever appended to: DoorSession keeps a position in it for the probes already answered.
  std::string raw_;
  // The undrawn tail from the last Feed, at most three bytes since the longest special sequence
  // has four.
  std::string held_;
  std::string history_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ErrorLog(const DoorSession& session) {
  fs::path log = session.Dir() / "VESPERAL" / "VESPERAL.ERR";
  return fs::exists(log) ? ReadFile(log) : std::string();
}

int TcpPort(int* keep) {
  return tools::FreeLoopbackPort(keep);
}

bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  // The kernel prints the address as a little-endian hexadecimal word and the port in plain
  // hexadecimal, so port 8080 is looked for as 0100007F:1F90. A listener bound to all addresses
  // does not match.
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // State 0A is LISTEN; connections that merely use the port are passed over. The table's
    // heading line fails the address comparison.
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

CommandResult RunCommand(const std::string& shell_command) {
  CommandResult result;
  std::FILE* pipe = ::popen(shell_command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, got);
  // The output is read to its end before this, since closing the pipe early could cut the command
  // short. The status is in waitpid's form, and ExitCode keeps its -1 unless the command exited
  // normally.
  int status = ::pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

TemporaryDirectory::TemporaryDirectory() : path_(tools::MakeTemporaryDirectory()) {}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

PortPath SuitePortPath() {
  const char* path = std::getenv("VESPERAL_E2E_PATH");
  return path != nullptr && std::string_view(path) == "internal" ? PortPath::Internal
                                                                 : PortPath::Fossil;
}

bool ClosingLineReachesCaller() {
  return SuitePortPath() == PortPath::Fossil;
}

tools::SampleLord CallerLord() {
  tools::SampleLord lord;
  lord.ComPort = 1;
  lord.CommType = SuitePortPath() == PortPath::Fossil ? "FOSSIL" : "INTERNAL";
  return lord;
}

namespace keys {
std::string_view Function(int n) {
  static constexpr std::string_view all[] = {F1, F2, F3, F4, F5, F6, F7, F8, F9, F10};
  // A number outside 1 to 10 gives an empty view, and sending that writes nothing.
  return n >= 1 && n <= 10 ? all[n - 1] : std::string_view();
}
}  // namespace keys

// options_ is declared before the screens and so is initialised first; the screens' arguments can
// therefore read the moved-in values.
DoorSession::DoorSession(SessionOptions options)
    : options_(std::move(options)),
      caller_screen_(std::make_unique<Screen>(true, !options_.CallerUtf8)),
      local_screen_(
          std::make_unique<Screen>(false, false, options_.LocalRows, options_.LocalColumns)) {
  // Writing to a socket whose other end is closed would otherwise kill the test program; now write
  // fails and WriteAll reports it.
  signal(SIGPIPE, SIG_IGN);
  root_ = tools::MakeTemporaryDirectory();
  if (options_.ExistingDirectory.empty()) {
    directory_ = root_ / "lord";
    tools::MakeSampleLord(directory_, options_.Lord);
  } else {
    directory_ = options_.ExistingDirectory;
  }
  if (options_.Prepare) options_.Prepare(directory_);

  tools::DoorLaunch launch;
  launch.Binary = options_.Binary;
  launch.Directory = directory_ / options_.WorkingDirectory;
  launch.Arguments = options_.Arguments;
  launch.FileSizeLimitBytes = options_.FileSizeLimitBytes;
  launch.Environment = {{"TERM", "xterm"}};
  // The variable's name follows the COM port in the sample settings: port 1 gives VESPERAL_COM1. A
  // session with other Lord settings must keep ComPort in step with its INFO file.
  std::string com = "VESPERAL_COM" + std::to_string(options_.Lord.ComPort);
  int stderr_fd =
      open((root_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.Stderr = stderr_fd;

  int child_ends[2] = {-1, -1};  // closed here once the door has them
  // With the caller on stdio there is no separate sysop terminal: local_fd_ stays -1, Pump skips
  // it and SendLocal fails the test.
  if (options_.Caller != CallerLine::Stdio) {
    int slave = -1;
    openpty(&local_fd_, &slave, nullptr, nullptr, nullptr);
    SetWindowSize(local_fd_, options_.LocalRows, options_.LocalColumns);
    // Taken before the door starts, so that a test can compare these modes with LocalModes() after
    // the door has changed or restored them.
    tcgetattr(local_fd_, &local_modes_at_start_);
    launch.Stdin = launch.Stdout = launch.ControllingTerminal = slave;
    child_ends[0] = slave;
  }
  switch (options_.Caller) {
    case CallerLine::SocketPair: {
      int pair[2];
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      caller_fd_ = pair[0];
      // The door is told to look for its line on descriptor 3, so this end has to arrive under
      // that number.
      launch.CallerFd = child_ends[1] = pair[1];
      launch.Environment.emplace_back(com, "fd:3");
      break;
    }
    case CallerLine::PseudoTerminal: {
      char name[256] = {};
      // The door opens this terminal by name. Holding the slave open here keeps the master from
      // reporting EIO while the door does not have it open.
      openpty(&caller_fd_, &caller_keep_, name, nullptr, nullptr);
      // Neither end may leak into the door: an inherited copy would keep the line up after
      // CloseCaller closed the harness's own.
      fcntl(caller_fd_, F_SETFD, FD_CLOEXEC);
      fcntl(caller_keep_, F_SETFD, FD_CLOEXEC);
      SetWindowSize(caller_fd_);
      launch.Environment.emplace_back(com, name);
      break;
    }
    case CallerLine::Stdio: {
      int slave = -1;
      openpty(&caller_fd_, &slave, nullptr, nullptr, nullptr);
      SetWindowSize(caller_fd_);
      launch.Stdin = launch.Stdout = launch.ControllingTerminal = slave;
      // stderr.txt has been created all the same, so Stderr() then reads an empty file.
      if (options_.StderrOnCallerTerminal) launch.Stderr = slave;
      child_ends[0] = slave;
      break;
    }
    case CallerLine::Telnet:
      // Only the port is settled here. caller_fd_ stays -1 until Pump finds the door listening and
      // starts the client.
      telnet_port_ = TcpPort();
      launch.Environment.emplace_back(com, "tcp:127.0.0.1:" + std::to_string(telnet_port_));
      break;
    case CallerLine::None:
      break;
  }
  for (auto& variable : options_.Environment) launch.Environment.push_back(variable);
  pid_ = tools::StartDoor(launch);
  // The harness must drop its copies of the door's ends, or its reads would not see the end of the
  // line once the door has gone.
  for (int fd : child_ends)
    if (fd >= 0) close(fd);
  if (stderr_fd >= 0) close(stderr_fd);
  if (pid_ < 0) ADD_FAILURE() << "cannot start " << options_.Binary;
}

DoorSession::~DoorSession() {
  for (pid_t* child : {&pid_, &telnet_pid_, &watcher_pid_}) {
    // A door already collected is skipped, because its process number may have been given to
    // another process. The other two numbers are reset to 0 or -1 once collected. Waiting after
    // the kill means that no child still writes while the directory is removed.
    if (*child > 0 && !(child == &pid_ && exited_)) {
      kill(*child, SIGKILL);
      waitpid(*child, nullptr, 0);
    }
  }
  for (int fd : {caller_fd_, caller_keep_, local_fd_})
    if (fd >= 0) close(fd);
  if (!root_.empty()) {
    if (std::getenv("VESPERAL_E2E_KEEP") != nullptr) {
      std::fprintf(stderr, "e2e directory kept: %s\n", root_.c_str());
    } else {
      std::error_code error;
      fs::remove_all(root_, error);
    }
  }
}

void DoorSession::StartTelnetClientWhenListening() {
  // Does nothing until the door listens, so Pump can call it every time. telnet_pid_ is 0 after a
  // client has ended, so a door that listens again gets a new client.
  if (options_.Caller != CallerLine::Telnet || telnet_pid_ > 0 || exited_ ||
      !Listening(telnet_port_))
    return;
  int slave = -1;
  openpty(&caller_fd_, &slave, nullptr, nullptr, nullptr);
  fcntl(caller_fd_, F_SETFD, FD_CLOEXEC);
  SetWindowSize(caller_fd_);
  caller_ended_ = false;
  telnet_pid_ = fork();
  if (telnet_pid_ == 0) {
    // A new session and TIOCSCTTY below make the slave the client's controlling terminal, so
    // closing the master in CloseCaller hangs the client up.
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    ioctl(0, TIOCSCTTY, 0);
    // The fork copied every descriptor of the test program; left open, the client would hold
    // terminals and sockets of this session beyond their closing.
    close_range(3, ~0U, 0);
    setenv("TERM", "xterm", 1);
    std::string port = std::to_string(telnet_port_);
    // -8 asks for an eight-bit path and -E removes the escape character, so that keys sent by a
    // test are not taken as commands to the client.
    execlp("telnet", "telnet", "-8", "-E", "127.0.0.1", port.c_str(), nullptr);
    // Leaves without running the test program's exit handlers or flushing its copied buffers.
    _exit(127);
  }
  close(slave);
}

// Never blocks. exited_ ensures the door is waited for only once, which keeps exit_status_ valid.
// The watcher is left alone, since WaitWatcherExit needs its status.
void DoorSession::Reap() {
  int status = 0;
  if (pid_ > 0 && !exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    exit_status_ = status;
  }
  if (telnet_pid_ > 0 && waitpid(telnet_pid_, &status, WNOHANG) == telnet_pid_) telnet_pid_ = 0;
}

bool DoorSession::Pump(int timeout_ms) {
  StartTelnetClientWhenListening();
  struct Source {
    int fd;
    bool* ended;
    Screen* screen;
  } sources[] = {{caller_fd_, &caller_ended_, caller_screen_.get()},
                 {local_fd_, &local_ended_, local_screen_.get()}};
  std::vector<pollfd> ready;
  std::vector<Source*> from;
  for (Source& source : sources) {
    if (source.fd < 0 || *source.ended) continue;
    ready.push_back({source.fd, POLLIN, 0});
    from.push_back(&source);
  }
  bool more = false;
  if (!ready.empty() && poll(ready.data(), ready.size(), timeout_ms) > 0) {
    for (std::size_t i = 0; i < ready.size(); ++i) {
      if (ready[i].revents == 0) continue;
      char buffer[65536];
      // One read for each ready side, so a single call may leave data behind; callers that need
      // everything loop.
      ssize_t count = read(ready[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        from[i]->screen->Feed(std::string_view(buffer, static_cast<std::size_t>(count)));
        more = true;
      } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The other end is gone (a pseudo-terminal reports EIO): stop watching it.
        *from[i]->ended = true;
      }
    }
  } else if (ready.empty() && timeout_ms > 0) {
    // With nothing to watch, poll serves as a short sleep so that waiting loops do not spin, yet
    // still notice a listening port or an exit within 20 ms.
    poll(nullptr, 0, std::min(timeout_ms, 20));
  }
  AnswerProbes();
  Reap();
  // Data read in the same round as the door's exit still counts as more, so false comes only from
  // a round that read nothing with the door ended.
  return more || !exited_;
}

void DoorSession::AnswerProbes() {
  const std::string& raw = caller_screen_->Raw();
  // Searches the whole raw record and not the latest chunk, so a query split over two reads is
  // found once its last byte is in.
  std::size_t at = raw.find(RipQuery, probes_answered_up_to_);
  while (at != std::string::npos) {
    // Moved forward before answering: WriteAll may call Pump, which comes back here, and the same
    // query must not be answered twice.
    probes_answered_up_to_ = at + RipQuery.size();
    if (options_.AnswerTerminalProbe && caller_fd_ >= 0) WriteAll(caller_fd_, options_.ProbeAnswer);
    at = raw.find(RipQuery, probes_answered_up_to_);
  }
}

void DoorSession::WriteAll(int fd, std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
  while (!bytes.empty()) {
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, 20) > 0) {
      ssize_t count = write(fd, bytes.data(), bytes.size());
      if (count < 0 && errno != EAGAIN && errno != EINTR) {
        ADD_FAILURE() << "the line is closed: cannot send " << ::testing::PrintToString(bytes);
        return;
      }
      // A write may take only part of the bytes; the rest goes round again under the same
      // deadline.
      if (count > 0) bytes.remove_prefix(static_cast<std::size_t>(count));
    } else {
      Pump(0);  // the door may be waiting for us to read before it reads
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Fail("sending " + ::testing::PrintToString(bytes));
      return;
    }
  }
}

void DoorSession::SendCaller(std::string_view bytes) {
  if (options_.Caller == CallerLine::Telnet)
    WaitUntil([this] { return telnet_pid_ > 0; }, "the telnet client to start");
  if (caller_fd_ < 0) {
    ADD_FAILURE() << "this session has no caller line";
    return;
  }
  WriteAll(caller_fd_, bytes);
}

void DoorSession::SendLocal(std::string_view bytes) {
  if (local_fd_ < 0) {
    ADD_FAILURE() << "this session has no local terminal";
    return;
  }
  WriteAll(local_fd_, bytes);
}

// Replaces both the local terminal and its Screen, so a reference obtained earlier from
// LocalBytes() is no longer valid.
void DoorSession::AttachWatcher(int node) {
  if (local_fd_ >= 0) close(local_fd_);
  int slave = -1;
  openpty(&local_fd_, &slave, nullptr, nullptr, nullptr);
  fcntl(local_fd_, F_SETFD, FD_CLOEXEC);
  SetWindowSize(local_fd_, options_.LocalRows, options_.LocalColumns);
  local_screen_ = std::make_unique<Screen>(false, false, options_.LocalRows, options_.LocalColumns);
  local_ended_ = false;
  tools::DoorLaunch launch;
  launch.Binary = options_.Binary;
  launch.Directory = directory_;
  launch.Arguments = {"--watch", std::to_string(node)};
  launch.Environment = {{"TERM", "xterm"}};
  launch.Stdin = launch.Stdout = launch.ControllingTerminal = slave;
  watcher_pid_ = tools::StartDoor(launch);
  close(slave);
}

void DoorSession::ResizeWatcher(int columns, int rows) {
  // The order matters: output drawn for the old size is read first, then the emulator is resized,
  // and only then is the watcher told, so that its redraw lands on a screen of the new size.
  Pump(0);
  local_screen_->Resize(rows, columns);
  SetWindowSize(local_fd_, rows, columns);
}

int DoorSession::WaitWatcherExit() {
  auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
  int status = 0;
  while (watcher_pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(watcher_pid_, &status, WNOHANG) == watcher_pid_) {
      // Clearing the number stops the destructor from signalling a process already collected. The
      // pump after it picks up the watcher's last output.
      watcher_pid_ = -1;
      Pump(0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Pump(10);
  }
  // A timeout is reported by the value alone; unlike WaitExit, this neither fails the test nor
  // kills the process.
  return -1;
}

int DoorSession::DetachWatcher() {
  SendLocal("\x1d");  // Ctrl-], the watcher's detach key
  return WaitWatcherExit();
}

void DoorSession::CloseCaller() {
  // Takes in what has already arrived, which would be lost with the descriptor.
  Pump(0);
  for (int* fd : {&caller_fd_, &caller_keep_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  caller_ended_ = false;
}

bool DoorSession::WaitUntil(const std::function<bool()>& condition, std::string_view what) {
  auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) break;
    // The door may write and exit between a round's read and its Reap, so a second round looks for
    // that last output. The condition is tried once more because it may depend on something other
    // than the screens, such as a file written just before the exit.
    if (!Pump(20) && !Pump(50) && !condition()) {  // the door ended and everything is read
      Fail(std::string(what) + " (the door ended before)");
      return false;
    }
  }
  Fail(std::string(what) + " (timed out)");
  return false;
}

bool DoorSession::WaitShows(const std::function<std::string()>& shown, std::string_view text,
                            std::string_view what) {
  // `shown` is called afresh on each try, since the screen changes between them.
  return WaitUntil([&] { return shown().find(text) != std::string::npos; },
                   std::string(what) + " " + ::testing::PrintToString(std::string(text)));
}

bool DoorSession::WaitCallerText(std::string_view text) {
  return WaitShows([this] { return caller_screen_->All(); }, text, "the caller's screen to show");
}

bool DoorSession::WaitLocalText(std::string_view text) {
  return WaitShows([this] { return local_screen_->All(); }, text, "the local screen to show");
}

bool DoorSession::WaitLocalShowed(std::string_view text) {
  return WaitShows([this] { return local_screen_->History(); }, text,
                   "the local screen to have shown");
}

bool DoorSession::LocalShowed(std::string_view text) {
  // One pump and one look, without failing the test, so it also suits checks that a text has not
  // appeared.
  return LocalNow().History().find(text) != std::string::npos;
}

bool DoorSession::WaitCallerBytes(std::string_view bytes) {
  return WaitShows([this] { return caller_screen_->Raw(); }, bytes, "the caller to receive");
}

Screen& DoorSession::CallerNow() {
  Pump(0);
  return *caller_screen_;
}
Screen& DoorSession::LocalNow() {
  Pump(0);
  return *local_screen_;
}

std::string DoorSession::CallerRow(int row) {
  return CallerNow().Row(row);
}
Cell DoorSession::CallerCell(int row, int column) {
  return CallerNow().At(row, column);
}
std::string DoorSession::CallerScreen() {
  return CallerNow().All();
}
const std::string& DoorSession::CallerBytes() {
  // The reference is to the live record and grows with later pumps; copy it to compare before and
  // after.
  return CallerNow().Raw();
}
std::string DoorSession::LocalRow(int row) {
  return LocalNow().Row(row);
}

int DoorSession::LocalCursorRow() {
  return LocalNow().CursorRow();
}
Cell DoorSession::LocalCell(int row, int column) {
  return LocalNow().At(row, column);
}
std::string DoorSession::LocalScreen() {
  return LocalNow().All();
}
const std::string& DoorSession::LocalBytes() {
  return LocalNow().Raw();
}

termios DoorSession::LocalModes() const {
  termios modes{};
  if (local_fd_ >= 0) tcgetattr(local_fd_, &modes);
  // All zero when the session has no local terminal.
  return modes;
}

std::string DoorSession::Stderr() const {
  return ReadFile(root_ / "stderr.txt");
}

bool DoorSession::Running() {
  // Without this, an exit that no pump has noticed yet would still count as running.
  Reap();
  return pid_ > 0 && !exited_;
}

int DoorSession::WaitExit() {
  if (pid_ < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
  while (!exited_) {
    if (std::chrono::steady_clock::now() > deadline) {
      Fail("the door to end (timed out)");
      kill(pid_, SIGKILL);
      // Collecting the killed door and setting exited_ keeps the destructor from signalling its
      // number again.
      waitpid(pid_, &exit_status_, 0);
      exited_ = true;
      return -1;
    }
    // Reading goes on during the wait, as a door blocked on a full terminal could not end.
    Pump(20);
  }
  // Drains what the door wrote before it ended, so that the screens are complete when the exit
  // code is returned.
  while (Pump(0)) {
  }
  // A door ended by SIGKILL (9) gives 137, which keeps signals apart from the -1 of a timeout.
  if (WIFSIGNALED(exit_status_)) return 128 + WTERMSIG(exit_status_);
  return WEXITSTATUS(exit_status_);
}

void DoorSession::Fail(std::string_view what) {
  // ADD_FAILURE lets the test run on, so the waits also return false or -1 for the test to stop
  // on.
  ADD_FAILURE() << "waited for " << what << "\n--- caller's screen ---\n"
                << caller_screen_->All() << "--- local screen ---\n"
                << local_screen_->All() << "--- door's standard error ---\n"
                << Stderr();
}

}  // namespace e2e
