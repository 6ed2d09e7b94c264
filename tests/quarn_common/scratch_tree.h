#pragma once
// A scratch folder tree for tests of the installation folders: work/current is
// the current folder for the life of the object, so "../lut" and "../xml" are
// work/lut and work/xml. The previous current folder is restored at the end.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TestSupport {

class ScratchTree
{
public:
    ScratchTree() : root(scratch.path()), previousFolder(QDir::currentPath())
    {
        EXPECT_TRUE(scratch.isValid());
        EXPECT_TRUE(root.mkpath("work/current") && root.mkpath("work/lut") && root.mkpath("work/xml"));
        EXPECT_TRUE(QDir::setCurrent(root.filePath("work/current")));
    }
    ~ScratchTree() { QDir::setCurrent(previousFolder); }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    QString path(const QString& relative) const { return root.filePath(relative); }

    // Creates or replaces a file below the tree's root; returns its path.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = path(relative);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(bytes);
        return file;
    }

    // LUT file "work/lut/<n>_<name>.lut": the name line, then "i,entries[i]".
    QString writeLut(unsigned n, const QString& name, const std::vector<std::uint16_t>& entries) const
    {
        QByteArray text = name.toUtf8() + '\n';
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += QByteArray::number(qulonglong(i)) + ',' + QByteArray::number(entries[i]) + '\n';
        return write(QString("work/lut/%1_%2.lut").arg(n).arg(name), text);
    }

private:
    QTemporaryDir scratch;
    QDir root;
    QString previousFolder;
};

} // namespace TestSupport
