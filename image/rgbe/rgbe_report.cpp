// Where the RGBE decoder's diagnostic lines go: the process's standard error stream
// unless the host installs its own sink or silences them. One mutex guards the sink, so
// a host may swap it while another thread decodes.
#include <cerrno>
#include <cstdio>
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

// The words for the read errors the decoder reports, the same on every platform (the C
// libraries' own texts differ, and some know no words for these numbers).
const char* ReadErrorText(int error) {
  switch (error) {
    case ENODATA: return "No data available";
    case EMSGSIZE: return "Message too long";
    default: return "Input/output error";
  }
}

}  // namespace

void KVRgbeSetReportSink(KVRgbeReportSink sink, void* user) {
  const std::lock_guard<std::recursive_mutex> hold(SinkMutex());
  Sink() = ReportSink{sink, user};
}

void KVRgbeReportToStderr() { KVRgbeSetReportSink(WriteToStderr, nullptr); }

void KVRgbeReportReadError(int error) {
  Send(std::string("RGBE read error: ") + ReadErrorText(error) + "\n");
}

void KVRgbeReportFormatError(const char* what) {
  Send(std::string("RGBE bad file format: ") + what + "\n");
}

void KVRgbeReportError(const char* what) { Send(std::string("RGBE error: ") + what + "\n"); }
