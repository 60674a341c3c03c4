#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace plintha {

// Builds made for debugging leave NDEBUG undefined; the builds that ship define it.
#ifdef NDEBUG
inline constexpr bool isDebugBuild = false;
#else
inline constexpr bool isDebugBuild = true;
#endif

// Shows its content in builds made for debugging only. In builds that ship the content is still
// made, so it compiles and runs the same, but it stays hidden and the view takes no room.
class ShowInDebugOnly : public QWidget {
public:
    explicit ShowInDebugOnly(std::unique_ptr<QWidget> content, bool showsContent = isDebugBuild,
                             QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    bool showsContent() const { return showsContent_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QVBoxLayout layout_;
    QWidget* content_;
    bool showsContent_;
};

} // namespace plintha
