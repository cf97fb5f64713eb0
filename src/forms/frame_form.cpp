/*
 * Runs the client's start-up. FormCreate opens the archive, the shared settings and the skin
 * descriptions, then checks the version with a short-timeout HTTP client. If the version changed
 * it hands over; otherwise it builds the skin manager, the menu drawer and the service bundle and
 * shows the main window. Release destroys the main window and stops all worker threads before
 * freeing the rest, and keeps everything for the remaining process when a worker does not stop in
 * time. The destructor calls Release with a two-second wait.
 */
#include "forms/frame_form.h"

#include "app/version_check.h"
#include "facilities/http/http_client.h"
#include "platform/common/worker_thread.h"

namespace marvis {
namespace {

// The skin descriptions are loaded into vcl_ before any window exists.
constexpr const char* kDescriptions[] = {"fLogin.ini",   "fMain.ini", "fMsg.ini",
                                         "fSetform.ini", "fTake.ini", "fSelSkin.ini"};

// The version check blocks the start before any window shows: a site that does not answer
// must not keep the user waiting long for nothing.
constexpr long kVersionConnectTimeoutMs = 5000;
constexpr long kVersionStallTimeoutS = 10;

}  // namespace

Tfrm_Frameform::Tfrm_Frameform(platform::Desktop& desktop, TStartOptions options)
    : desktop_(desktop), options_(std::move(options)) {}

void Tfrm_Frameform::FormCreate() {
  // Each object is made after what it reads: TCommon is given the archive, and TMyVclCommon the
  // description folder that TCommon provides.
  archive_ = std::make_unique<TZipFile>(options_.program_folder + "st.dat");
  common_ = std::make_unique<TCommon>(options_.program_folder, archive_.get());
  vcl_ = std::make_unique<TMyVclCommon>(common_->SkinDescFolder);
  for (const char* name : kDescriptions)
    vcl_->LoadDescription(name);

  THttpClient version_client;
  version_client.HandleRedirects = true;
  version_client.ConnectTimeoutMs = kVersionConnectTimeoutMs;
  version_client.StallTimeoutS = kVersionStallTimeoutS;
  // On a changed version, skin_mng_, draw_menu_, services_ and main_ are never made. Release still
  // works, because resetting an empty pointer does nothing.
  if (VersionChanged(common_->ProgramFolder, common_->HomePage, version_client)) {
    handed_over_ = true;
    HandOver(desktop_, common_->ProgramFolder, common_->HomePage, options_.client_file_name);
    return;
  }

  skin_mng_ = std::make_unique<TSkinMng>(
      desktop_, *vcl_, common_->ProgramFolder,
      [common = common_.get()] { return common->MainSurfaceHandle.load(); });
  draw_menu_ = std::make_unique<TDrawMenu>();
  services_ = std::unique_ptr<TClientServices>(
      new TClientServices{desktop_, *common_, *vcl_, *skin_mng_, *draw_menu_, options_.icon,
                          options_.program_folder + options_.client_file_name,
                          platform::AutostartStore(options_.autostart_folder)});
  // The main window's close callback destroys the window through main_.
  main_ = std::make_unique<Tfrm_Main>(*services_, [this] { main_.reset(); });
  PlaceMainWindow();
  main_->Show();
}

void Tfrm_Frameform::PlaceMainWindow() {
  const platform::Size screen = desktop_.ScreenSize();
  platform::Window& window = main_->Form();
  const platform::Rect bounds = window.Bounds();
  // Puts the window 10 pixels in from the screen's right edge, vertically centred and raised 20
  // pixels. Example: a 300×500 window on a 1920×1080 screen goes to (1610, 270).
  window.SetBounds(platform::Rect::FromSize(screen.width - bounds.Width() - 10,
                                            (screen.height - bounds.Height()) / 2 - 20,
                                            bounds.Width(), bounds.Height()));
}

bool Tfrm_Frameform::Release(std::chrono::milliseconds wait) {
  // A second call returns true at once, so calling Release explicitly before the destructor runs
  // does no further work.
  if (released_) return true;
  released_ = true;
  main_.reset();
  // Stopping a worker aborts the transfer it waits in.
  if (!platform::WorkerThread::StopAllAndWait(wait, &desktop_)) {
    // A worker still runs and may read these: they stay for the rest of the process.
    (void)common_.release();
    (void)vcl_.release();
    (void)archive_.release();
    (void)skin_mng_.release();
    (void)draw_menu_.release();
    (void)services_.release();
    return false;
  }
  common_.reset();  // empties the temporary folder
  vcl_.reset();
  archive_.reset();
  skin_mng_.reset();
  services_.reset();
  draw_menu_.reset();
  return true;
}

Tfrm_Frameform::~Tfrm_Frameform() {
  (void)Release(std::chrono::milliseconds(2000));
}

}  // namespace marvis
