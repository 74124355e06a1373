<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>保存失败: </source>
        <translation>Saving failed: </translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
</context>
<context>
    <name>TAdvSession</name>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>12021文件传输端口已连接成功</source>
        <translation>File port 12021 connected</translation>
    </message>
    <message>
        <source>12021文件传输端口已断开</source>
        <translation>File port 12021 disconnected</translation>
    </message>
    <message>
        <source>已断开</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>正在上传文件:</source>
        <translation>Uploading file:</translation>
    </message>
    <message>
        <source>上传文件出错.Exception: </source>
        <translation>Upload failed. Exception: </translation>
    </message>
    <message>
        <source>其余%1个文件未上传: 文件传输连接已断开</source>
        <translation>%1 more files not uploaded: the file connection is down</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>正在连接</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>5000 指令传输端口已连接成功</source>
        <translation>Command port 5000 connected</translation>
    </message>
    <message>
        <source>已断开连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>连接出错</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>12021文件传输端口正在连接</source>
        <translation>File port 12021 connecting</translation>
    </message>
    <message>
        <source>12021文件传输端连接出错</source>
        <translation>File port 12021 connection error</translation>
    </message>
    <message>
        <source>接收数据:</source>
        <translation>Received:</translation>
    </message>
    <message>
        <source>发送心跳:</source>
        <translation>Heartbeat sent:</translation>
    </message>
    <message>
        <source>发送图片文件出错.Exception: 未连接广告机</source>
        <translation>Sending the picture failed. Exception: not connected to the advertising board</translation>
    </message>
    <message>
        <source>发送图片文件出错.Exception: 上一个图片还在发送</source>
        <translation>Sending the picture failed. Exception: the previous picture is still being sent</translation>
    </message>
    <message>
        <source>正在发送图片文件:</source>
        <translation>Sending picture:</translation>
    </message>
    <message>
        <source>发送图片文件出错.Exception: </source>
        <translation>Sending the picture failed. Exception: </translation>
    </message>
    <message>
        <source>发送图片文件完成:</source>
        <translation>Picture sent:</translation>
    </message>
    <message>
        <source>文件不存在, 未上传:</source>
        <translation>File does not exist, not uploaded:</translation>
    </message>
    <message>
        <source>文件上传结束: 共%1个, 成功%2个, 失败%3个</source>
        <translation>Upload finished: %1 file(s), %2 succeeded, %3 failed</translation>
    </message>
    <message>
        <source>窗口已关闭</source>
        <translation>Window closed</translation>
    </message>
    <message>
        <source>文件未上传: 无法连接广告机传输文件服务器</source>
        <translation>Files not uploaded: cannot connect to the advertising board&apos;s file server</translation>
    </message>
    <message>
        <source>文件未上传: 未连接广告机</source>
        <translation>Files not uploaded: not connected to the advertising board</translation>
    </message>
    <message>
        <source>12021文件传输端口重新连接</source>
        <translation>Reconnecting the 12021 file transfer port</translation>
    </message>
</context>
<context>
    <name>TAdvStreamWriter</name>
    <message>
        <source>上一个传输还在进行</source>
        <translation>The previous transfer is still running</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>连接已关闭</source>
        <translation>Connection closed</translation>
    </message>
    <message>
        <source>文件提前结束, 还差%1字节</source>
        <translation>File ended early, %1 bytes missing</translation>
    </message>
    <message>
        <source>广告机%1秒未接收数据</source>
        <translation>The advertising board took no data for %1 s</translation>
    </message>
</context>
<context>
    <name>TAdvUploader</name>
    <message>
        <source>广告机未确认收到文件 (%1 秒内未关闭连接)</source>
        <translation>the board did not confirm the file (no close within %1 s)</translation>
    </message>
    <message>
        <source>无法重新连接: </source>
        <translation>cannot connect again: </translation>
    </message>
    <message>
        <source>无法重新连接: %1 秒内无应答</source>
        <translation>cannot connect again: no answer in %1 s</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>the connection is gone</translation>
    </message>
    <message>
        <source>广告机在收到最后一个字节后重置了连接</source>
        <translation>the board reset the connection after the last byte</translation>
    </message>
</context>
<context>
    <name>TCameraTool</name>
    <message>
        <source>当前安装目录中没有 %1 工具 </source>
        <translation>The installation folder has no %1 tool </translation>
    </message>
    <message>
        <source>打开程序出错.</source>
        <translation>The program could not be started.</translation>
    </message>
    <message>
        <source>打开程序出错,电脑有可能没安装WinPcap.exe.</source>
        <translation>The program could not be started; the packet capture may be missing.</translation>
    </message>
</context>
<context>
    <name>TCommandError</name>
    <message>
        <source>文字中有显示屏无法显示的字符: %1</source>
        <translation>text cannot be written in GBK: %1</translation>
    </message>
    <message>
        <source>文字 &quot;%1&quot; 中有显示屏无法显示的字符</source>
        <translation>the text &quot;%1&quot; holds characters GBK cannot carry</translation>
    </message>
    <message>
        <source>日期的年份须在 2000 到 2099 之间, 不能是 %1</source>
        <translation>the date field holds the years 2000 to 2099, not %1</translation>
    </message>
    <message>
        <source>小时 %1 不在 0 到 23 之间</source>
        <translation>hour %1 is outside 0 to 23</translation>
    </message>
    <message>
        <source>分钟 %1 不在 0 到 59 之间</source>
        <translation>minute %1 is outside 0 to 59</translation>
    </message>
    <message>
        <source>提醒天数 %1 不在 0 到 100 之间</source>
        <translation>reminder days %1 is outside 0 to 100</translation>
    </message>
    <message>
        <source>音量 %1 不在 0 到 9 之间</source>
        <translation>volume level %1 is outside 0 to 9</translation>
    </message>
    <message>
        <source>补光亮度 %1 小于 0</source>
        <translation>fill-lamp intensity %1 is below 0</translation>
    </message>
    <message>
        <source>时间超出范围</source>
        <translation>clock fields out of range</translation>
    </message>
    <message>
        <source>行号 %1 不在 1 到 %2 之间</source>
        <translation>line %1 is outside 1 to %2</translation>
    </message>
    <message>
        <source>数值 %1 不在 0 到 %2 之间</source>
        <translation>value %1 is outside 0 to %2</translation>
    </message>
    <message>
        <source>颜色序号 %1 不在这种屏的 %2 种颜色之中</source>
        <translation>colour position %1 is not in the list of %2 colours of this screen</translation>
    </message>
    <message>
        <source>语音编码不是十六进制字节: %1</source>
        <translation>phrase codes are not hex bytes: %1</translation>
    </message>
    <message>
        <source>指令参数无效</source>
        <translation>the command&apos;s values are not valid</translation>
    </message>
</context>
<context>
    <name>TDeviceInfo</name>
    <message>
        <source>停车场主板</source>
        <translation>parking board</translation>
    </message>
    <message>
        <source>门禁主板</source>
        <translation>access control board</translation>
    </message>
    <message>
        <source>注册机主板</source>
        <translation>registration board</translation>
    </message>
    <message>
        <source>显示屏主板</source>
        <translation>display board</translation>
    </message>
    <message>
        <source>广告机主板</source>
        <translation>advertising board</translation>
    </message>
    <message>
        <source>机器人</source>
        <translation>robot</translation>
    </message>
    <message>
        <source>未授权版</source>
        <translation>unlicensed edition</translation>
    </message>
    <message>
        <source>专业版</source>
        <translation>professional edition</translation>
    </message>
    <message>
        <source>简易IC版</source>
        <translation>basic IC edition</translation>
    </message>
    <message>
        <source>简易IC与ID版</source>
        <translation>basic IC and ID edition</translation>
    </message>
    <message>
        <source>注册机</source>
        <translation>registration unit</translation>
    </message>
    <message>
        <source>已授权版</source>
        <translation>licensed edition</translation>
    </message>
    <message>
        <source>已授权版-两行屏</source>
        <translation>licensed edition, two-line screen</translation>
    </message>
    <message>
        <source>已授权版-四行屏</source>
        <translation>licensed edition, four-line screen</translation>
    </message>
    <message>
        <source>已授权版-竖屏</source>
        <translation>licensed edition, vertical screen</translation>
    </message>
    <message>
        <source>-入口</source>
        <translation>-entrance</translation>
    </message>
    <message>
        <source>-出口</source>
        <translation>-exit</translation>
    </message>
    <message>
        <source>-测试状态</source>
        <translation>-test mode</translation>
    </message>
    <message>
        <source>未初始化</source>
        <translation>not initialised</translation>
    </message>
</context>
<context>
    <name>TFormWait</name>
    <message>
        <source>正在上传文件</source>
        <translation>Uploading files</translation>
    </message>
    <message>
        <source>正在上传文件,请稍候...</source>
        <translation>Uploading files, please wait...</translation>
    </message>
    <message>
        <source>文件:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>上传进度</source>
        <translation>Upload progress</translation>
    </message>
    <message>
        <source>广告机暂停接收数据, 正在等待 (30秒后放弃)...</source>
        <translation>The advertising board paused receiving, waiting (giving up after 30 s)...</translation>
    </message>
</context>
<context>
    <name>TFramelessWindow</name>
    <message>
        <source>Orvel显示屏配置工具v20210518.</source>
        <translation>Orvel Display Configuration Tool v20210518.</translation>
    </message>
</context>
<context>
    <name>TGateList</name>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>MAC地址/设备号</source>
        <translation>MAC / device no.</translation>
    </message>
    <message>
        <source>网关</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>004相机</source>
        <translation>004 camera</translation>
    </message>
    <message>
        <source>005相机</source>
        <translation>005 camera</translation>
    </message>
    <message>
        <source> 共 %1 个</source>
        <translation> %1 in all</translation>
    </message>
</context>
<context>
    <name>TIDCardSendCmd</name>
    <message>
        <source>没有符合条件的ID卡</source>
        <translation>No ID cards to download</translation>
    </message>
    <message>
        <source> 通道 %1 ID卡存储已满, 成功下载ID卡 %2 张,失败下载ID卡 %3 张 </source>
        <translation> Channel %1 card memory full, %2 ID cards downloaded, %3 ID cards failed </translation>
    </message>
    <message>
        <source> 通道 %1 成功下载ID卡 %2 张,失败下载ID卡 %3 张 </source>
        <translation> Channel %1: %2 ID cards downloaded, %3 ID cards failed </translation>
    </message>
    <message>
        <source>%1 下载时间：%2 秒</source>
        <translation>%1 Download time: %2 s</translation>
    </message>
</context>
<context>
    <name>TLanguageMenu</name>
    <message>
        <source>界面语言将在下次启动时更改。</source>
        <translation>The interface language changes at the next start.</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System default</translation>
    </message>
</context>
<context>
    <name>TSendComplexCmd</name>
    <message>
        <source>正在下载ID卡,请等本次下载结束后再试.</source>
        <translation>ID cards are being downloaded; please try again when this download has ended.</translation>
    </message>
</context>
<context>
    <name>TSendIDCard</name>
    <message>
        <source>%1 ID卡准备接收Ok </source>
        <translation>%1 ready to receive ID cards </translation>
    </message>
    <message>
        <source>%1 ID卡准备接收失败 </source>
        <translation>%1 not ready to receive ID cards </translation>
    </message>
    <message>
        <source>%1 ID卡下载Ok</source>
        <translation>%1 ID cards downloaded OK</translation>
    </message>
    <message>
        <source>%1 ID卡接收完成成功</source>
        <translation>%1 ID cards received</translation>
    </message>
    <message>
        <source>%1 ID卡接收完成失败</source>
        <translation>%1 receiving ID cards failed</translation>
    </message>
    <message>
        <source>%1 ID卡删除失败</source>
        <translation>%1 deleting ID cards failed</translation>
    </message>
    <message>
        <source>%1 ID卡删除成功</source>
        <translation>%1 ID cards deleted</translation>
    </message>
</context>
<context>
    <name>TSheetCause</name>
    <message>
        <source>文件大于 %1 MiB</source>
        <translation>the file is larger than %1 MiB</translation>
    </message>
    <message>
        <source>不是 .%1 工作簿 (已损坏或是其他类型的文件)</source>
        <translation>not a .%1 workbook (damaged or of another kind)</translation>
    </message>
    <message>
        <source>不支持的文件类型 (请使用 .xlsx, .xls, .ods 或 .csv)</source>
        <translation>unsupported kind of file (use .xlsx, .xls, .ods or .csv)</translation>
    </message>
    <message>
        <source>第 %1 行既不是 UTF-8 也不是 GBK 文本</source>
        <translation>line %1 is neither UTF-8 nor GBK text</translation>
    </message>
    <message>
        <source>文本标明为 UTF-8, 但不是 UTF-8 文本</source>
        <translation>the text is marked as UTF-8 but is not UTF-8</translation>
    </message>
    <message>
        <source>文本标明为 UTF-16, 但不是有效的 UTF-16 文本</source>
        <translation>the text is marked as UTF-16 but is not valid UTF-16</translation>
    </message>
    <message>
        <source>读取时文件被改动</source>
        <translation>the file changed while it was read</translation>
    </message>
    <message>
        <source>文件含有二进制数据, 不是分隔符文本</source>
        <translation>the file holds binary data, not delimited text</translation>
    </message>
    <message>
        <source>不是 .ods 工作簿 (没有内容部分)</source>
        <translation>not an .ods workbook (no content part)</translation>
    </message>
    <message>
        <source>不是 .xlsx 工作簿 (没有工作簿部分)</source>
        <translation>not an .xlsx workbook (no workbook part)</translation>
    </message>
    <message>
        <source>工作簿中没有工作表</source>
        <translation>the workbook has no worksheet</translation>
    </message>
    <message>
        <source>工作簿受密码保护</source>
        <translation>the workbook is protected by a password</translation>
    </message>
    <message>
        <source>无法识别工作簿的文字编码</source>
        <translation>the workbook&apos;s text encoding cannot be read</translation>
    </message>
    <message>
        <source>工作簿的分配表已损坏</source>
        <translation>the workbook&apos;s allocation table is damaged</translation>
    </message>
    <message>
        <source>工作簿的小数据流分配表已损坏</source>
        <translation>the workbook&apos;s small-stream table is damaged</translation>
    </message>
    <message>
        <source>工作簿的目录已损坏 (某项的名称长度为 %1)</source>
        <translation>the workbook&apos;s directory is damaged (an entry&apos;s name length is %1)</translation>
    </message>
    <message>
        <source>工作簿的目录已损坏</source>
        <translation>the workbook&apos;s directory is damaged</translation>
    </message>
    <message>
        <source>全局数据提前结束</source>
        <translation>its globals end early</translation>
    </message>
    <message>
        <source>第一个工作表位于文件末尾之后</source>
        <translation>its first sheet lies beyond its end</translation>
    </message>
    <message>
        <source>共享字符串已损坏</source>
        <translation>its shared strings are damaged</translation>
    </message>
    <message>
        <source>第一个工作表已损坏</source>
        <translation>its first sheet is damaged</translation>
    </message>
    <message>
        <source>第一个工作表提前结束</source>
        <translation>its first sheet ends early</translation>
    </message>
    <message>
        <source>已损坏或是其他类型的文件; 代码 %1</source>
        <translation>damaged or of another kind; code %1</translation>
    </message>
    <message>
        <source>不是可读取的 .xls 工作簿 (%1)</source>
        <translation>not a readable .xls workbook (%1)</translation>
    </message>
    <message>
        <source>单元格 %1: %2</source>
        <translation>cell %1: %2</translation>
    </message>
    <message>
        <source>引用了工作簿中没有的共享字符串 %1</source>
        <translation>refers to shared string %1, which the workbook does not have</translation>
    </message>
    <message>
        <source>.xls 读取程序 kq_xlsread 未安装在程序旁边</source>
        <translation>the .xls reader kq_xlsread is not installed beside the program</translation>
    </message>
    <message>
        <source>.xls 读取程序未能启动 (%1)</source>
        <translation>the .xls reader did not start (%1)</translation>
    </message>
    <message>
        <source>.xls 读取程序的应答大于 %1 MiB</source>
        <translation>the .xls reader&apos;s answer is larger than %1 MiB</translation>
    </message>
    <message>
        <source>.xls 读取程序读取此工作簿超时</source>
        <translation>the .xls reader took too long on this workbook</translation>
    </message>
    <message>
        <source>.xls 读取程序在此工作簿中遇到损坏的数据</source>
        <translation>the .xls reader stopped on damaged data in this workbook</translation>
    </message>
    <message>
        <source>.xls 读取程序无法读取此工作簿 (已损坏或格式不受支持, 请另存为 .xlsx 或 .csv)</source>
        <translation>the .xls reader cannot take this workbook (damaged, or a form it does not support; save it as .xlsx or .csv)</translation>
    </message>
    <message>
        <source>无法打开文件</source>
        <translation>the file cannot be opened</translation>
    </message>
    <message>
        <source>内存不足, 无法读取此文件</source>
        <translation>not enough memory to read this file</translation>
    </message>
    <message>
        <source>缺少第一个工作表的部分</source>
        <translation>the part of the first worksheet is missing</translation>
    </message>
    <message>
        <source>工作表中有错误的单元格引用 &quot;%1&quot;</source>
        <translation>the sheet has a bad cell reference &quot;%1&quot;</translation>
    </message>
    <message>
        <source>工作表中的行号超出范围 (第 %1 行)</source>
        <translation>the sheet has a row number out of range (row %1)</translation>
    </message>
    <message>
        <source>不是 zip 压缩文件 (找不到目录)</source>
        <translation>not a zip archive (no directory found)</translation>
    </message>
    <message>
        <source>zip 压缩文件已损坏 (目录位置错误)</source>
        <translation>damaged zip archive (directory out of place)</translation>
    </message>
    <message>
        <source>zip 压缩文件已损坏 (目录第 %1 项)</source>
        <translation>damaged zip archive (directory entry %1)</translation>
    </message>
    <message>
        <source>压缩文件已加密</source>
        <translation>the archive is encrypted</translation>
    </message>
    <message>
        <source>压缩文件中的 &quot;%1&quot; 大于 %2</source>
        <translation>member &quot;%1&quot; is larger than %2</translation>
    </message>
    <message>
        <source>压缩文件中的 &quot;%1&quot; 解压后为 %2, 超过白名单所需的 %3</source>
        <translation>member &quot;%1&quot; unpacks to %2, more than the %3 a white list needs</translation>
    </message>
    <message>
        <source>压缩文件解压后大于 %1</source>
        <translation>the archive unpacks to more than %1</translation>
    </message>
    <message>
        <source>缺少部分 &quot;%1&quot;</source>
        <translation>the part &quot;%1&quot; is missing</translation>
    </message>
    <message>
        <source>部分 &quot;%1&quot; 已损坏</source>
        <translation>the part &quot;%1&quot; is damaged</translation>
    </message>
    <message>
        <source>部分 &quot;%1&quot; 的压缩方式无法识别 (方式 %2)</source>
        <translation>the part &quot;%1&quot; is packed in a way this reader does not know (method %2)</translation>
    </message>
    <message>
        <source>无法解压</source>
        <translation>cannot unpack (zlib)</translation>
    </message>
    <message>
        <source>部分 &quot;%1&quot; 解压后大于其声明的大小</source>
        <translation>the part &quot;%1&quot; unpacks to more than it announces</translation>
    </message>
    <message>
        <source>部分 &quot;%1&quot; 声明了文档类型</source>
        <translation>the part &quot;%1&quot; declares a document type</translation>
    </message>
    <message>
        <source>部分 &quot;%1&quot; 不是格式正确的 XML (第 %2 行)</source>
        <translation>the part &quot;%1&quot; is not well-formed XML (line %2)</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>没有读取权限</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>这是一个文件夹, 不是文件</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>文件已损坏或是无法识别的格式</source>
        <translation>the file is damaged or of a kind that cannot be read</translation>
    </message>
    <message>
        <source>不是普通文件 (而是设备, 管道或套接字)</source>
        <translation>not a plain file (a device, a pipe or a socket)</translation>
    </message>
</context>
<context>
    <name>TToolDialogs</name>
    <message>
        <source>提示信息</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>TWhiteListDownload</name>
    <message>
        <source>请导入车牌信息.</source>
        <translation>Please import plates.</translation>
    </message>
    <message>
        <source>下载白名单车牌失败</source>
        <translation>Downloading the white list failed</translation>
    </message>
</context>
<context>
    <name>TWhiteListImport</name>
    <message>
        <source> 共 %1 个</source>
        <translation> %1 in all</translation>
    </message>
    <message>
        <source>  编码: %1</source>
        <translation>  Encoding: %1</translation>
    </message>
    <message>
        <source>  重复 %1 个</source>
        <translation>  %1 repeated</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>%1为空</source>
        <translation>%1 is empty</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; 不是日期</source>
        <translation>%1 &quot;%2&quot; is not a date</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; 不在2000年至2099年之间</source>
        <translation>%1 &quot;%2&quot; is not between 2000 and 2099</translation>
    </message>
    <message>
        <source>车牌 &quot;%1&quot; 与第 %2 行重复</source>
        <translation>Plate &quot;%1&quot; repeats row %2</translation>
    </message>
    <message>
        <source>车牌为空</source>
        <translation>Plate is empty</translation>
    </message>
    <message>
        <source>车牌 &quot;%1&quot; 含有显示屏无法存储的字符</source>
        <translation>Plate &quot;%1&quot; has characters the display board cannot store</translation>
    </message>
    <message>
        <source>车牌 &quot;%1&quot; 以00开头, 显示屏无法存储</source>
        <translation>Plate &quot;%1&quot; begins with 00, the display board cannot store it</translation>
    </message>
    <message>
        <source>车牌 &quot;%1&quot; 超过10个字节, 显示屏无法存储</source>
        <translation>Plate &quot;%1&quot; is longer than 10 bytes, the display board cannot store it</translation>
    </message>
    <message>
        <source>无法读取文件 &quot;%1&quot;: %2</source>
        <translation>Cannot read file &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>TWhiteListModel</name>
    <message>
        <source>车牌号码</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>起始日期</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>截止日期</source>
        <translation>End date</translation>
    </message>
</context>
<context>
    <name>TfrmAdvDisplay</name>
    <message>
        <source>广告机通讯工具v3.26</source>
        <translation>Advertising Board Tool v3.26</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>192.168.40.124</source>
        <translation>192.168.40.124</translation>
    </message>
    <message>
        <source>端口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>创建xml</source>
        <translation>Create XML</translation>
    </message>
    <message>
        <source>读取xml</source>
        <translation>Read XML</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>读取设备信息</source>
        <translation>Read info</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>设置音量</source>
        <translation>Set volume</translation>
    </message>
    <message>
        <source>空闲指令</source>
        <translation>Idle command</translation>
    </message>
    <message>
        <source>设置时间</source>
        <translation>Set clock</translation>
    </message>
    <message>
        <source>颜色行</source>
        <translation>Colour line</translation>
    </message>
    <message>
        <source>第一行</source>
        <translation>Line 1</translation>
    </message>
    <message>
        <source>第二行</source>
        <translation>Line 2</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>橙</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>黄</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>蓝</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>设置颜色</source>
        <translation>Set colour</translation>
    </message>
    <message>
        <source>语音内容</source>
        <translation>Voice text</translation>
    </message>
    <message>
        <source>语音播报</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>显示文字</source>
        <translation>Show text</translation>
    </message>
    <message>
        <source>显示行</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>显示方式</source>
        <translation>Display mode</translation>
    </message>
    <message>
        <source>广告词</source>
        <translation>Advert</translation>
    </message>
    <message>
        <source>临时显示</source>
        <translation>Temporary</translation>
    </message>
    <message>
        <source>文字显示</source>
        <translation>Show text</translation>
    </message>
    <message>
        <source>https://example.com/parking</source>
        <translation>https://example.com/parking</translation>
    </message>
    <message>
        <source>二维码内容</source>
        <translation>QR content</translation>
    </message>
    <message>
        <source>二维码文字</source>
        <translation>QR text</translation>
    </message>
    <message>
        <source>视频播放</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>文件列表</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add file</translation>
    </message>
    <message>
        <source>发送文件</source>
        <translation>Send files</translation>
    </message>
    <message>
        <source>图片路径</source>
        <translation>Picture path</translation>
    </message>
    <message>
        <source>图片显示</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>指令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>重复发送指令</source>
        <translation>Repeat command</translation>
    </message>
    <message>
        <source>自动发送</source>
        <translation>Auto send</translation>
    </message>
    <message>
        <source>发送间隔(秒)</source>
        <translation>Interval (s)</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>指令传输连接状态</source>
        <translation>Command connection</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>文件传输连接状态</source>
        <translation>File connection</translation>
    </message>
    <message>
        <source>图片文件(*.jpg;*.jpeg;*.bmp;*.png) (*.jpg *.jpeg *.bmp *.png)</source>
        <translation>Pictures (*.jpg;*.jpeg;*.bmp;*.png) (*.jpg *.jpeg *.bmp *.png)</translation>
    </message>
    <message>
        <source>视频文件(*.mp4;*.avi;*.3gp;*.mkv) (*.mp4 *.avi *.3gp *.mkv *.flv *.f4v *.rm *.rmvb *.asf)</source>
        <translation>Videos (*.mp4;*.avi;*.3gp;*.mkv) (*.mp4 *.avi *.3gp *.mkv *.flv *.f4v *.rm *.rmvb *.asf)</translation>
    </message>
    <message>
        <source>文本文件(*.xml,*.txt) (*.xml *.txt)</source>
        <translation>Text files (*.xml,*.txt) (*.xml *.txt)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>发送指令出错.Exception: </source>
        <translation>Sending the command failed. Exception: </translation>
    </message>
    <message>
        <source>发送指令:</source>
        <translation>Command sent:</translation>
    </message>
    <message>
        <source>请选择文件.</source>
        <translation>Please choose files.</translation>
    </message>
    <message>
        <source>未连接广告机传输文件服务器.</source>
        <translation>Not connected to the board&apos;s file server.</translation>
    </message>
    <message>
        <source>图片文件不存在</source>
        <translation>The picture file does not exist</translation>
    </message>
    <message>
        <source>创建xml出错.Exception: </source>
        <translation>Creating the XML failed. Exception: </translation>
    </message>
    <message>
        <source>读取xml出错.Exception: </source>
        <translation>Reading the XML failed. Exception: </translation>
    </message>
    <message>
        <source>连接出错</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>TfrmCameraLogin</name>
    <message>
        <source>相机登录设置</source>
        <translation>Camera login</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存设置失败.</source>
        <translation>Saving the settings failed.</translation>
    </message>
    <message>
        <source>提示信息</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>TfrmDisplay</name>
    <message>
        <source>屏行数类型</source>
        <translation>Screen lines</translation>
    </message>
    <message>
        <source>两行屏</source>
        <translation>Two lines</translation>
    </message>
    <message>
        <source>四行屏</source>
        <translation>Four lines</translation>
    </message>
    <message>
        <source>竖屏</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>设置屏行数类型</source>
        <translation>Set lines</translation>
    </message>
    <message>
        <source>屏颜色类型</source>
        <translation>Screen colours</translation>
    </message>
    <message>
        <source>多彩屏</source>
        <translation>Full colour</translation>
    </message>
    <message>
        <source>三色屏</source>
        <translation>Tri-colour</translation>
    </message>
    <message>
        <source>设置屏颜色类型</source>
        <translation>Set colours</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>语音模块类型</source>
        <translation>Voice module</translation>
    </message>
    <message>
        <source>E6</source>
        <translation>E6</translation>
    </message>
    <message>
        <source>C4</source>
        <translation>C4</translation>
    </message>
    <message>
        <source>设置音量</source>
        <translation>Set volume</translation>
    </message>
    <message>
        <source>出入口</source>
        <translation>Entrance/exit</translation>
    </message>
    <message>
        <source>入口</source>
        <translation>Entrance</translation>
    </message>
    <message>
        <source>出口</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>设置出入口</source>
        <translation>Set entrance/exit</translation>
    </message>
    <message>
        <source>余位显示</source>
        <translation>Free spaces</translation>
    </message>
    <message>
        <source>不显示</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>是否显示余位</source>
        <translation>Show free spaces</translation>
    </message>
    <message>
        <source>内外场</source>
        <translation>Inner/outer</translation>
    </message>
    <message>
        <source>内场</source>
        <translation>Inner</translation>
    </message>
    <message>
        <source>外场</source>
        <translation>Outer</translation>
    </message>
    <message>
        <source>设置内外场</source>
        <translation>Set inner/outer</translation>
    </message>
    <message>
        <source>红绿灯</source>
        <translation>Traffic light</translation>
    </message>
    <message>
        <source>绿灯</source>
        <translation>Green light</translation>
    </message>
    <message>
        <source>红灯</source>
        <translation>Red light</translation>
    </message>
    <message>
        <source>设置红绿灯</source>
        <translation>Set lights</translation>
    </message>
    <message>
        <source>有效期提醒</source>
        <translation>Expiry reminder</translation>
    </message>
    <message>
        <source>设置到期前(天)提醒</source>
        <translation>Remind days before expiry</translation>
    </message>
    <message>
        <source>补光开启时间 </source>
        <translation>Lamp on at </translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation>HH:mm:ss</translation>
    </message>
    <message>
        <source>补光关闭时间 </source>
        <translation>Lamp off at </translation>
    </message>
    <message>
        <source>补光灯时间</source>
        <translation>Lamp times</translation>
    </message>
    <message>
        <source>补光亮度</source>
        <translation>Lamp brightness</translation>
    </message>
    <message>
        <source>补光灯设置</source>
        <translation>Fill lamp</translation>
    </message>
    <message>
        <source>设置时间</source>
        <translation>Set clock</translation>
    </message>
    <message>
        <source>空闲指令</source>
        <translation>Idle command</translation>
    </message>
    <message>
        <source>读取设备信息</source>
        <translation>Read info</translation>
    </message>
    <message>
        <source>白名单下载</source>
        <translation>White list download</translation>
    </message>
    <message>
        <source>语音内容</source>
        <translation>Voice text</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>语音内容 ...</source>
        <translation>Voice text ...</translation>
    </message>
    <message>
        <source>TTS语音播报</source>
        <translation>TTS voice</translation>
    </message>
    <message>
        <source>录音语音播报</source>
        <translation>Recorded voice</translation>
    </message>
    <message>
        <source>第一行</source>
        <translation>Line 1</translation>
    </message>
    <message>
        <source>第一行 颜色</source>
        <translation>Line 1 Colour</translation>
    </message>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>黄</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>设置颜色</source>
        <translation>Set colour</translation>
    </message>
    <message>
        <source>第一行 设置颜色</source>
        <translation>Line 1 Set colour</translation>
    </message>
    <message>
        <source>固定显示</source>
        <translation>Fixed</translation>
    </message>
    <message>
        <source>第一行 固定显示</source>
        <translation>Line 1 Fixed</translation>
    </message>
    <message>
        <source>临时显示</source>
        <translation>Temporary</translation>
    </message>
    <message>
        <source>第一行 临时显示</source>
        <translation>Line 1 Temporary</translation>
    </message>
    <message>
        <source>广告词设置</source>
        <translation>Advert</translation>
    </message>
    <message>
        <source>第一行 广告词设置</source>
        <translation>Line 1 Advert</translation>
    </message>
    <message>
        <source>第二行</source>
        <translation>Line 2</translation>
    </message>
    <message>
        <source>第二行 颜色</source>
        <translation>Line 2 Colour</translation>
    </message>
    <message>
        <source>第二行 设置颜色</source>
        <translation>Line 2 Set colour</translation>
    </message>
    <message>
        <source>第二行 固定显示</source>
        <translation>Line 2 Fixed</translation>
    </message>
    <message>
        <source>第二行 临时显示</source>
        <translation>Line 2 Temporary</translation>
    </message>
    <message>
        <source>第二行 广告词设置</source>
        <translation>Line 2 Advert</translation>
    </message>
    <message>
        <source>第三行</source>
        <translation>Line 3</translation>
    </message>
    <message>
        <source>第三行 颜色</source>
        <translation>Line 3 Colour</translation>
    </message>
    <message>
        <source>第三行 设置颜色</source>
        <translation>Line 3 Set colour</translation>
    </message>
    <message>
        <source>第三行 固定显示</source>
        <translation>Line 3 Fixed</translation>
    </message>
    <message>
        <source>第三行 临时显示</source>
        <translation>Line 3 Temporary</translation>
    </message>
    <message>
        <source>第三行 广告词设置</source>
        <translation>Line 3 Advert</translation>
    </message>
    <message>
        <source>第四行</source>
        <translation>Line 4</translation>
    </message>
    <message>
        <source>第四行 颜色</source>
        <translation>Line 4 Colour</translation>
    </message>
    <message>
        <source>第四行 设置颜色</source>
        <translation>Line 4 Set colour</translation>
    </message>
    <message>
        <source>第四行 固定显示</source>
        <translation>Line 4 Fixed</translation>
    </message>
    <message>
        <source>第四行 临时显示</source>
        <translation>Line 4 Temporary</translation>
    </message>
    <message>
        <source>第四行 广告词设置</source>
        <translation>Line 4 Advert</translation>
    </message>
    <message>
        <source>二维码内容</source>
        <translation>QR content</translation>
    </message>
    <message>
        <source>二维码类型</source>
        <translation>QR type</translation>
    </message>
    <message>
        <source>00</source>
        <translation>00</translation>
    </message>
    <message>
        <source>01</source>
        <translation>01</translation>
    </message>
    <message>
        <source>显示二维码</source>
        <translation>Show QR</translation>
    </message>
    <message>
        <source>指令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>连接状态:未连接</source>
        <translation>Link: not connected</translation>
    </message>
    <message>
        <source>连接状态:已连接</source>
        <translation>Link: up</translation>
    </message>
    <message>
        <source>连接状态:已断开</source>
        <translation>Link: down</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>指令生成失败: </source>
        <translation>The command could not be built: </translation>
    </message>
    <message>
        <source>发送指令 : </source>
        <translation>Command sent : </translation>
    </message>
    <message>
        <source>发送失败,相机未接收指令 : </source>
        <translation>Sending failed, the camera did not take the command : </translation>
    </message>
    <message>
        <source>连接出错</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>接收二维码--&gt; </source>
        <translation>QR code received--&gt; </translation>
    </message>
    <message>
        <source>返回数据 : </source>
        <translation>Reply : </translation>
    </message>
    <message>
        <source>橙</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>蓝</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>白</source>
        <translation>White</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>显示屏没有应答, 指令未送达</source>
        <translation>The display board did not answer, the command was not delivered</translation>
    </message>
    <message>
        <source>语音内容中没有可播放的语音段, 未发送</source>
        <translation>The voice text has no phrase the board can play, not sent</translation>
    </message>
    <message>
        <source>没有匹配的语音: </source>
        <translation>No matching phrase: </translation>
    </message>
    <message>
        <source>文字中有显示屏无法显示的字符, 未发送</source>
        <translation>The text has characters the display board cannot show, not sent</translation>
    </message>
    <message>
        <source>指令生成失败, 未发送 (原因见信息)</source>
        <translation>The command could not be made, not sent (see the log)</translation>
    </message>
    <message>
        <source>相机未接收指令, 未发送</source>
        <translation>The camera did not take the command, not sent</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Orvel显示屏配置工具v20210518.1.0</source>
        <translation>Orvel Display Configuration Tool v20210518.1.0</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>显示屏参数设置</source>
        <translation>Display board</translation>
    </message>
    <message>
        <source>相机参数设置</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>设备列表</source>
        <translation>Device list</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>视频预览</source>
        <translation>Video preview</translation>
    </message>
    <message>
        <source> 共 0 个</source>
        <translation> 0 in all</translation>
    </message>
    <message>
        <source>通讯初始化失败</source>
        <translation>The network could not be set up</translation>
    </message>
    <message>
        <source>设备连接失败.</source>
        <translation>Connecting to the device failed.</translation>
    </message>
    <message>
        <source>不支持设置此设备类型.</source>
        <translation>This device type cannot be configured.</translation>
    </message>
    <message>
        <source>相机登录设置</source>
        <translation>Camera login</translation>
    </message>
    <message>
        <source>%1IP : %2</source>
        <translation>%1 IP : %2</translation>
    </message>
    <message>
        <source>按地址添加</source>
        <translation>Add by address</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>提示信息</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>无抓包权限, 未搜索005相机: sudo setcap cap_net_raw+ep %1</source>
        <translation>No capture permission, 005 cameras not searched: sudo setcap cap_net_raw+ep %1</translation>
    </message>
    <message>
        <source>复制设备列表</source>
        <translation>Copy device list</translation>
    </message>
    <message>
        <source>导出 CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>导出 JSON...</source>
        <translation>Export JSON...</translation>
    </message>
    <message>
        <source>导出 JSON</source>
        <translation>Export JSON</translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <translation>JSON (*.json)</translation>
    </message>
    <message>
        <source>调试报告...</source>
        <translation>Commissioning report...</translation>
    </message>
    <message>
        <source>调试报告</source>
        <translation>Commissioning report</translation>
    </message>
    <message>
        <source>HTML (*.html)</source>
        <translation>HTML (*.html)</translation>
    </message>
    <message>
        <source>地址、地址段 (10.0.2.1-40) 或网段 (10.0.2.0/24):</source>
        <translation>Address, range (10.0.2.1-40) or subnet (10.0.2.0/24):</translation>
    </message>
    <message>
        <source>地址无效: </source>
        <translation>Invalid address: </translation>
    </message>
    <message>
        <source>保存失败: </source>
        <translation>Saving failed: </translation>
    </message>
</context>
<context>
    <name>TfrmVoiceList</name>
    <message>
        <source>播报语音选择</source>
        <translation>Voice selection</translation>
    </message>
    <message>
        <source>语音列表</source>
        <translation>Phrases</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmWhileList</name>
    <message>
        <source>白名单下载</source>
        <translation>White list download</translation>
    </message>
    <message>
        <source>导入车牌</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>下载车牌</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>车牌列表</source>
        <translation>Plates</translation>
    </message>
    <message>
        <source>未下载的行</source>
        <translation>Rows not downloaded</translation>
    </message>
    <message>
        <source>行号</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>下载进度</source>
        <translation>Download progress</translation>
    </message>
    <message>
        <source>%v / %m</source>
        <translation>%v / %m</translation>
    </message>
    <message>
        <source>未下载的行 (</source>
        <translation>Rows not downloaded (</translation>
    </message>
    <message>
        <source>请导入车牌信息.</source>
        <translation>Please import plates.</translation>
    </message>
    <message>
        <source>下载白名单车牌失败.</source>
        <translation>Downloading the white list failed.</translation>
    </message>
    <message>
        <source>下载白名单车牌成功.</source>
        <translation>White list downloaded.</translation>
    </message>
    <message>
        <source>提示信息</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>编码: 自动</source>
        <translation>Encoding: auto</translation>
    </message>
    <message>
        <source>编码: UTF-8</source>
        <translation>Encoding: UTF-8</translation>
    </message>
    <message>
        <source>编码: GBK</source>
        <translation>Encoding: GBK</translation>
    </message>
    <message>
        <source>编码</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>失败下载ID卡 (\d+) 张</source>
        <translation>(\d+) ID cards failed</translation>
    </message>
    <message>
        <source><byte value="xd"/>
其中 %1 张未下载, 原因见&quot;未下载的行&quot;</source>
        <translation><byte value="xd"/>
of which %1 not downloaded, see &quot;Rows not downloaded&quot;</translation>
    </message>
</context>
</TS>
