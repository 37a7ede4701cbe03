#include "platform/gl/EglDisplay.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

// Extension strings are space-separated names; a name must match whole, not as a prefix.
bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)); at += length) {
        bool startsWord = at == list || at[-1] == ' ';
        bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// eglTerminate unloads the driver. Kept mapped, the driver's own exit-time code and
// thread-local destructors still have code to run, and leak reports at exit can still
// name it (and so be told apart from ours).
void pinDrivers()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
        },
        &drivers);
    for (const auto& driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A software GL driver allocates its per-frame bin and vertex memory afresh and frees it
// when the frame is rasterised. By default the C library then gives the top of the heap
// back to the kernel, so every frame faults the same pages in again and each release
// flushes the TLB of every rendering thread: on a loaded machine that cost exceeds the
// drawing itself. Freed memory is kept for reuse instead, up to a bound, and blocks up to
// 32 MiB come from the heap rather than from a mapping of their own.
void keepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

// Set once the display is being made: from then on the driver has read its environment.
bool s_displayMade = false;

// Whether the index the driver keeps under `directory` has all its blocks on a disk that
// takes writes, made here when it is not there yet. Its size is the driver's: a count word
// and 65536 keys of 20 bytes. An index of another size is the driver's own business.
bool indexHasItsBlocks(const std::string& directory)
{
    constexpr off_t kIndexSize = 8 + 65536 * 20;
    // Room besides the index for the compiled shaders themselves, whose writes fail plainly.
    constexpr unsigned long long kRoom = 16ull << 20;
    struct statvfs disk;
    if (::statvfs(directory.c_str(), &disk) != 0 || (disk.f_flag & ST_RDONLY)
        || static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kRoom)
        return false;
    // A file-size limit below the index's size: the driver's own writes of it would fail (or
    // end a process that does not ignore SIGXFSZ).
    struct rlimit fileSize;
    if (::getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY
        && fileSize.rlim_cur < static_cast<rlim_t>(kIndexSize))
        return false;
    std::string cache = directory + "/mesa_shader_cache";
    if (::mkdir(cache.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    int fd = ::open((cache + "/index").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && (info.st_size == 0 || info.st_size == kIndexSize))
        ok = ::posix_fallocate(fd, 0, kIndexSize) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool EglDisplay::setShaderCacheDirectory(const std::string& path)
{
    if (s_displayMade || path.empty())
        return false;
    // Set, even empty (which switches the cache off), the variable is the user's choice.
    if (std::getenv("MESA_SHADER_CACHE_DIR") || std::getenv("MESA_GLSL_CACHE_DIR"))
        return false;
    if (std::getenv("MESA_SHADER_CACHE_DISABLE"))
        return false;
    // The driver makes only the last directory of the path itself.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    // The driver maps its index of the cache into memory: on a disk that cannot give the index
    // its blocks, the first store into it ends the process. On a read-only disk, or one without
    // the room, it goes without its cache; otherwise the index gets its blocks now, so a disk
    // that fills later cannot take them away.
    if (!indexHasItsBlocks(path)) {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        return false;
    }
    return setenv("MESA_SHADER_CACHE_DIR", path.c_str(), 0) == 0;
}

EglDisplay& EglDisplay::shared()
{
    // Never freed: contexts held by static objects may be destroyed after the display
    // is terminated, and must still find it to learn that it is gone.
    static EglDisplay* display = new EglDisplay();
    return *display;
}

EglDisplay::EglDisplay()
{
    s_displayMade = true;
    initialise();
}

void EglDisplay::initialise()
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    bool ready = false;
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        ready = tryDisplay(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (!ready)
        ready = tryDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY));
    if (!ready) {
        std::fprintf(stderr, "gl: no EGL display could be initialised (error 0x%X)\n", eglGetError());
        return;
    }
    keepFreedMemoryForReuse();
    // Registered after eglInitialize so that it runs before the driver's own exit handlers.
    pinDrivers();
    std::atexit(terminateAtExit);
}

bool EglDisplay::tryDisplay(EGLDisplay display)
{
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(display);
        return false;
    }

    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    bool configless = hasExtension(extensions, "EGL_KHR_no_config_context")
        || hasExtension(extensions, "EGL_MESA_configless_context");
    bool surfaceless = hasExtension(extensions, "EGL_KHR_surfaceless_context");

    EGLConfig config = nullptr;
    if (!configless || !surfaceless) {
        const EGLint attributes[] = {
            EGL_RENDERABLE_TYPE,
            EGL_OPENGL_ES2_BIT,
            EGL_SURFACE_TYPE,
            surfaceless ? 0 : EGL_PBUFFER_BIT,
            EGL_RED_SIZE,
            8,
            EGL_GREEN_SIZE,
            8,
            EGL_BLUE_SIZE,
            8,
            EGL_ALPHA_SIZE,
            8,
            EGL_NONE,
        };
        EGLint count = 0;
        if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
            eglTerminate(display);
            return false;
        }
    }

    EGLSurface pbuffer = EGL_NO_SURFACE;
    if (!surfaceless) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        pbuffer = eglCreatePbufferSurface(display, config, size);
        if (pbuffer == EGL_NO_SURFACE) {
            eglTerminate(display);
            return false;
        }
    }

    m_display = display;
    m_config = configless ? EGL_NO_CONFIG_KHR : config;
    m_pbuffer = pbuffer;
    return true;
}

EGLContext EglDisplay::createContext(EGLContext shareWith)
{
    if (!isValid())
        return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    return eglCreateContext(m_display, m_config, shareWith, attributes);
}

namespace {

// The context this thread bound through the display. Asking EGL instead costs a system call
// (the dispatch library's fork check) on every bind of a frame; nothing of ours binds past
// the display, and whoever does puts the previous context back.
thread_local EGLContext t_bound = EGL_NO_CONTEXT;

} // namespace

void EglDisplay::destroyContext(EGLContext context)
{
    if (!isValid() || context == EGL_NO_CONTEXT)
        return;
    if (t_bound == context || eglGetCurrentContext() == context) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_bound = EGL_NO_CONTEXT;
    }
    eglDestroyContext(m_display, context);
}

bool EglDisplay::makeCurrent(EGLContext context)
{
    if (!isValid())
        return context == EGL_NO_CONTEXT;
    // Binding the context that is bound already (a parked one) would only make the driver
    // validate it again.
    if (context != EGL_NO_CONTEXT && t_bound == context)
        return true;
    EGLSurface surface = context == EGL_NO_CONTEXT ? EGL_NO_SURFACE : m_pbuffer;
    if (eglMakeCurrent(m_display, surface, surface, context) != EGL_TRUE)
        return false;
    t_bound = context;
    return true;
}

bool EglDisplay::hasRenderbufferImages()
{
    if (!m_imagesChecked && isValid() && eglGetCurrentContext() != EGL_NO_CONTEXT) {
        m_imagesChecked = true;
        const char* extensions = eglQueryString(m_display, EGL_EXTENSIONS);
        const char* glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (hasExtension(extensions, "EGL_KHR_gl_renderbuffer_image")
            && hasExtension(glExtensions, "GL_OES_EGL_image")) {
            m_createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
            m_destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
            m_targetRenderbuffer = reinterpret_cast<PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC>(
                eglGetProcAddress("glEGLImageTargetRenderbufferStorageOES"));
        }
        // OSTREL_COPY_PRESENT=1 keeps the copying present, to compare the two paths.
        const char* forceCopy = std::getenv("OSTREL_COPY_PRESENT");
        if (forceCopy && std::strcmp(forceCopy, "1") == 0)
            m_createImage = nullptr;
    }
    return isValid() && m_createImage && m_destroyImage && m_targetRenderbuffer;
}

EGLImageKHR EglDisplay::createRenderbufferImage(EGLContext context, GLuint renderbuffer)
{
    if (!hasRenderbufferImages() || renderbuffer == 0)
        return EGL_NO_IMAGE_KHR;
    auto buffer = reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(renderbuffer));
    return m_createImage(m_display, context, EGL_GL_RENDERBUFFER_KHR, buffer, nullptr);
}

void EglDisplay::destroyImage(EGLImageKHR image)
{
    if (isValid() && m_destroyImage && image != EGL_NO_IMAGE_KHR)
        m_destroyImage(m_display, image);
}

void EglDisplay::targetRenderbuffer(EGLImageKHR image)
{
    if (m_targetRenderbuffer && image != EGL_NO_IMAGE_KHR)
        m_targetRenderbuffer(GL_RENDERBUFFER, image);
}

void EglDisplay::terminateAtExit()
{
    EglDisplay& self = shared();
    if (!self.isValid())
        return;
    eglMakeCurrent(self.m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_bound = EGL_NO_CONTEXT;
    if (self.m_pbuffer != EGL_NO_SURFACE)
        eglDestroySurface(self.m_display, self.m_pbuffer);
    eglTerminate(self.m_display);
    eglReleaseThread();
    self.m_terminated = true;
}

} // namespace ostrel::platform
