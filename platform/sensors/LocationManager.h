#pragma once

// Stands in for the phone's location manager, for compass headings only: heading
// availability, the heading filter, start and stop of heading updates, and a
// delegate told each new heading. Linux has no compass: a test hook sets
// availability and feeds headings, which reach the delegate on the main thread
// inside the call. Main thread only.

#include <memory>

namespace ostrel::platform {

struct Heading {
    // Degrees; a negative true heading means it is not known.
    double trueHeading = 0;
    double magneticHeading = 0;
    double headingAccuracy = 0;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateHeading(LocationManager& manager, const Heading& heading) = 0;
};

class LocationManager {
public:
    LocationManager() = default;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    static bool headingAvailable();
    // Not owned: the delegate outlives its manager or clears itself first.
    void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }
    double headingFilter() const { return m_headingFilter; }
    void setHeadingFilter(double degrees) { m_headingFilter = degrees; }
    void startUpdatingHeading() { m_updating = true; }
    void stopUpdatingHeading() { m_updating = false; }
    bool isUpdatingHeading() const { return m_updating; }

    static void setHeadingAvailableForTesting(bool available);
    // Tells the delegate at once when heading updates run; dropped otherwise.
    void feedHeadingForTesting(const Heading& heading);

private:
    LocationManagerDelegate* m_delegate = nullptr;
    double m_headingFilter = 1;
    bool m_updating = false;
};

} // namespace ostrel::platform
