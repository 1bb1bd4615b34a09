// RunProgram with CreateProcessW; standard input, output and error are files in a private
// temporary folder, so that a program that writes much never blocks on a full pipe. The program
// runs in a job object that ends it when the job's last handle closes, so a test that crashes or
// is ended by its time-out leaves nothing running.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "platform/windows/unique_handle.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/windows/command_line.h"

namespace quorvex::testing {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Handle = platform::UniqueHandle;

HANDLE OpenInherited(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with `settings` on top, as CreateProcessW takes it: sorted
// "NAME=value" strings, each ended by a zero, the block ended by one more.
std::wstring EnvironmentBlock(const EnvironmentSettings& settings) {
  std::map<std::wstring, std::wstring, decltype([](const std::wstring& a, const std::wstring& b) {
             return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
           })>
      variables;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
      if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : settings) variables[Wide(name)] = Wide(value);
  std::wstring out;
  for (const auto& [name, value] : variables) out += name + L"=" + value + L'\0';
  out += L'\0';
  return out;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                         const std::string& cwd, const EnvironmentSettings& env) {
  const TempFolder dir;
  const auto inPath = dir.Path() / "stdin";
  const auto outPath = dir.Path() / "stdout";
  const auto errPath = dir.Path() / "stderr";
  {
    std::ofstream in(inPath, std::ios::binary);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
    if (!in) throw std::runtime_error("cannot write the program's input");
  }
  ProgramResult result;
  {
    const Handle in(OpenInherited(inPath, GENERIC_READ, OPEN_EXISTING));
    const Handle out(OpenInherited(outPath, GENERIC_WRITE, CREATE_ALWAYS));
    const Handle err(OpenInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS));
    if (in.Get() == nullptr || out.Get() == nullptr || err.Get() == nullptr) {
      throw std::runtime_error("cannot open the program's standard streams");
    }
    const Handle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.Get() != nullptr) {
      ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.Get();
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    std::wstring commandLine = CommandLine(args);
    std::wstring environment = EnvironmentBlock(env);
    const std::wstring folder = Wide(cwd);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(),
                          folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
      throw std::runtime_error("cannot start " + (args.empty() ? std::string() : args[0]));
    }
    const Handle processHandle(process.hProcess);
    const Handle thread(process.hThread);
    if (job.Get() != nullptr) ::AssignProcessToJobObject(job.Get(), process.hProcess);
    ::ResumeThread(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace quorvex::testing
