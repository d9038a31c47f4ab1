// Where the RGBE decoder's diagnostic lines go: the process's standard error stream
// unless the host installs its own sink or silences them. One mutex guards the sink, so
// a host may swap it while another thread decodes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "image/rgbe/rgbe.h"
#include "image/rgbe/rgbe_steps.h"

namespace {

void WriteToStderr(const char* line, void* /*user*/) { std::fputs(line, stderr); }

struct ReportSink {
  KVRgbeReportSink sink = WriteToStderr;
  void* user = nullptr;
};

// Recursive, so that a sink may itself replace the sink.
std::recursive_mutex& SinkMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

ReportSink& Sink() {
  static ReportSink sink;
  return sink;
}

void Send(const std::string& line) {
  const std::lock_guard<std::recursive_mutex> hold(SinkMutex());
  const ReportSink& to = Sink();
  if (to.sink) to.sink(line.c_str(), to.user);
}

// strerror_r comes in two forms; either way the text ends up in one place.
[[maybe_unused]] const char* ErrorText(int /*xsi result*/, const char* buffer) { return buffer; }
[[maybe_unused]] const char* ErrorText(const char* gnu_result, const char* /*buffer*/) {
  return gnu_result;
}

}  // namespace

void KVRgbeSetReportSink(KVRgbeReportSink sink, void* user) {
  const std::lock_guard<std::recursive_mutex> hold(SinkMutex());
  Sink() = ReportSink{sink, user};
}

void KVRgbeReportToStderr() { KVRgbeSetReportSink(WriteToStderr, nullptr); }

void KVRgbeReportReadError(int error) {
  char buffer[128] = {};
  const char* text = ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
  Send(std::string("RGBE read error: ") + text + "\n");
}

void KVRgbeReportFormatError(const char* what) {
  Send(std::string("RGBE bad file format: ") + what + "\n");
}

void KVRgbeReportError(const char* what) { Send(std::string("RGBE error: ") + what + "\n"); }
