#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace plintha {

// Shows its content in builds made for debugging (NDEBUG not defined) only. In builds that ship
// the content is still made, so it compiles and runs the same, but it stays hidden and the view
// takes no room.
class ShowInDebugOnly : public QWidget {
public:
    static constexpr bool isDebugBuild =
#ifdef NDEBUG
        false;
#else
        true;
#endif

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
