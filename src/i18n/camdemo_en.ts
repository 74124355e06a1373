<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TBaseCfgMasks</name>
    <message>
        <source>稳定识别触发</source>
        <translation>Stable recognition</translation>
    </message>
    <message>
        <source>虚拟线圈触发</source>
        <translation>Virtual loop</translation>
    </message>
    <message>
        <source>IO输入1触发</source>
        <translation>IO input 1</translation>
    </message>
    <message>
        <source>IO输入2触发</source>
        <translation>IO input 2</translation>
    </message>
    <message>
        <source>IO输入3触发</source>
        <translation>IO input 3</translation>
    </message>
    <message>
        <source>蓝牌</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>黄牌</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>黑牌</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>教练</source>
        <translation>Coach</translation>
    </message>
    <message>
        <source>警牌</source>
        <translation>Police</translation>
    </message>
    <message>
        <source>武警</source>
        <translation>Armed police</translation>
    </message>
    <message>
        <source>军牌</source>
        <translation>Military</translation>
    </message>
    <message>
        <source>港澳</source>
        <translation>HK/Macao</translation>
    </message>
    <message>
        <source>使领馆</source>
        <translation>Embassy</translation>
    </message>
</context>
<context>
    <name>TDemoMessage</name>
    <message>
        <source>提示信息</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>TFormBaseCfg</name>
    <message>
        <source>基本配置</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>实时显示</source>
        <translation>Live display</translation>
    </message>
    <message>
        <source>实时结果</source>
        <translation>Live results</translation>
    </message>
    <message>
        <source>车牌位置</source>
        <translation>Plate position</translation>
    </message>
    <message>
        <source>虚拟线圈和识别区域</source>
        <translation>Virtual loop and area</translation>
    </message>
    <message>
        <source>输出结果</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>稳定识别触发</source>
        <translation>Stable recognition</translation>
    </message>
    <message>
        <source>虚拟线圈触发</source>
        <translation>Virtual loop</translation>
    </message>
    <message>
        <source>IO输入1触发</source>
        <translation>IO input 1</translation>
    </message>
    <message>
        <source>IO输入2触发</source>
        <translation>IO input 2</translation>
    </message>
    <message>
        <source>IO输入3触发</source>
        <translation>IO input 3</translation>
    </message>
    <message>
        <source>识别类型</source>
        <translation>Plate types</translation>
    </message>
    <message>
        <source>蓝牌</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>黄牌</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>黑牌</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>教练</source>
        <translation>Coach</translation>
    </message>
    <message>
        <source>警牌</source>
        <translation>Police</translation>
    </message>
    <message>
        <source>武警</source>
        <translation>Armed police</translation>
    </message>
    <message>
        <source>军牌</source>
        <translation>Military</translation>
    </message>
    <message>
        <source>港澳</source>
        <translation>HK/Macao</translation>
    </message>
    <message>
        <source>使领馆</source>
        <translation>Embassy</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>设置实时显示失败! </source>
        <translation>Setting the live display failed! </translation>
    </message>
    <message>
        <source>设置输出结果失败!</source>
        <translation>Setting the output failed!</translation>
    </message>
    <message>
        <source>设置车牌类型失败!</source>
        <translation>Setting the plate types failed!</translation>
    </message>
    <message>
        <source>基本配置设置成功! </source>
        <translation>Basic settings set! </translation>
    </message>
</context>
<context>
    <name>TFormInAndOut</name>
    <message>
        <source>输入输出配置</source>
        <translation>Inputs and outputs</translation>
    </message>
    <message>
        <source>输出配置</source>
        <translation>Outputs</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设置输出配置</source>
        <translation>Set outputs</translation>
    </message>
    <message>
        <source>车牌识别触发延迟</source>
        <translation>Trigger delay</translation>
    </message>
    <message>
        <source>触发延迟:</source>
        <translation>Trigger delay:</translation>
    </message>
    <message>
        <source>设置触发延迟</source>
        <translation>Set delay</translation>
    </message>
    <message>
        <source>说明： 仅延迟外部触发时的车牌识别结果输出时间，出发时间范围[9,9999]</source>
        <translation>Note: delays only the output of results of external triggers; range [9,9999]</translation>
    </message>
    <message>
        <source>白名单</source>
        <translation>White list</translation>
    </message>
    <message>
        <source>白名单验证</source>
        <translation>White list check</translation>
    </message>
    <message>
        <source>白名单启用条件:</source>
        <translation>White list enabled:</translation>
    </message>
    <message>
        <source>脱机自动启用</source>
        <translation>Auto when offline</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>不启用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>设置白名单启用条件</source>
        <translation>Set white list</translation>
    </message>
    <message>
        <source>白名单模糊匹配</source>
        <translation>Fuzzy white list match</translation>
    </message>
    <message>
        <source>模糊查询方式：</source>
        <translation>Fuzzy matching:</translation>
    </message>
    <message>
        <source>精确匹配</source>
        <translation>Exact match</translation>
    </message>
    <message>
        <source>相似字符匹配 （包括: 0-D, 8-Q, E-F ）</source>
        <translation>Similar characters match (0-D, 8-Q, E-F)</translation>
    </message>
    <message>
        <source>普通字符模糊匹配</source>
        <translation>Fuzzy match of characters</translation>
    </message>
    <message>
        <source>允许误识别长度:</source>
        <translation>Wrong characters allowed:</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>允许误识别长度1</source>
        <translation>Allow 1 wrong character</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>允许误识别长度2</source>
        <translation>Allow 2 wrong characters</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>允许误识别长度3</source>
        <translation>Allow 3 wrong characters</translation>
    </message>
    <message>
        <source>忽略汉字</source>
        <translation>Ignore Chinese characters</translation>
    </message>
    <message>
        <source>设置模糊查询方式</source>
        <translation>Set matching</translation>
    </message>
    <message>
        <source>串口参数</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port no.</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>设置串口参数</source>
        <translation>Set serial port</translation>
    </message>
    <message>
        <source>识别通过</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>识别不通过</source>
        <translation>Not passed</translation>
    </message>
    <message>
        <source>识别无车牌</source>
        <translation>No plate</translation>
    </message>
    <message>
        <source>识别黑名单</source>
        <translation>Black list</translation>
    </message>
    <message>
        <source>开关量/电平输入1</source>
        <translation>Switch/level input 1</translation>
    </message>
    <message>
        <source>开关量/电平输入2</source>
        <translation>Switch/level input 2</translation>
    </message>
    <message>
        <source>开关量/电平输入3</source>
        <translation>Switch/level input 3</translation>
    </message>
    <message>
        <source>开关量输出1</source>
        <translation>Switch out 1</translation>
    </message>
    <message>
        <source>开关量输出2</source>
        <translation>Switch out 2</translation>
    </message>
    <message>
        <source>开关量输出3</source>
        <translation>Switch out 3</translation>
    </message>
    <message>
        <source>开关量输出4</source>
        <translation>Switch out 4</translation>
    </message>
    <message>
        <source>电平输出1</source>
        <translation>Level out 1</translation>
    </message>
    <message>
        <source>电平输出2</source>
        <translation>Level out 2</translation>
    </message>
    <message>
        <source>设置输出配置成功!</source>
        <translation>Outputs set!</translation>
    </message>
    <message>
        <source>设置输出配置失败!</source>
        <translation>Setting the outputs failed!</translation>
    </message>
    <message>
        <source>设置触发延迟时间成功 !</source>
        <translation>Trigger delay set!</translation>
    </message>
    <message>
        <source>设置触发延迟时间失败 !</source>
        <translation>Setting the trigger delay failed!</translation>
    </message>
    <message>
        <source>设置白名单启用条件成功 !</source>
        <translation>White list condition set!</translation>
    </message>
    <message>
        <source>设置白名单启用条件失败 !</source>
        <translation>Setting the white list condition failed!</translation>
    </message>
    <message>
        <source>设置模糊查询方式成功 !</source>
        <translation>Matching set!</translation>
    </message>
    <message>
        <source>设置模糊查询方式失败 !</source>
        <translation>Setting the matching failed!</translation>
    </message>
    <message>
        <source>设置串口参数成功!</source>
        <translation>Serial port set!</translation>
    </message>
    <message>
        <source>设置串口参数失败!</source>
        <translation>Setting the serial port failed!</translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>车牌识别一体机Kolt示例</source>
        <translation>Kolt Plate Camera Demo</translation>
    </message>
    <message>
        <source>视频窗口1</source>
        <translation>Video 1</translation>
    </message>
    <message>
        <source>车牌识别结果</source>
        <translation>Plate result</translation>
    </message>
    <message>
        <source>车牌识别结果1</source>
        <translation>Plate result 1</translation>
    </message>
    <message>
        <source>车牌图片1</source>
        <translation>Plate picture 1</translation>
    </message>
    <message>
        <source>视频窗口2</source>
        <translation>Video 2</translation>
    </message>
    <message>
        <source>车牌识别结果2</source>
        <translation>Plate result 2</translation>
    </message>
    <message>
        <source>车牌图片2</source>
        <translation>Plate picture 2</translation>
    </message>
    <message>
        <source>查找设备</source>
        <translation>Find devices</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止查找</source>
        <translation>Stop search</translation>
    </message>
    <message>
        <source>修改IP</source>
        <translation>Change IP</translation>
    </message>
    <message>
        <source>查找设备列表</source>
        <translation>Found devices</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>设备IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>192.168.7.21</source>
        <translation>192.168.7.21</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>80</source>
        <translation>80</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User</translation>
    </message>
    <message>
        <source>admin</source>
        <translation>admin</translation>
    </message>
    <message>
        <source>登录密码</source>
        <translation>Login pwd</translation>
    </message>
    <message>
        <source>用户密码</source>
        <translation>User pwd</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>已打开设备</source>
        <translation>Open devices</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止播放</source>
        <translation>Stop video</translation>
    </message>
    <message>
        <source>手动识别</source>
        <translation>Recognise</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>GPIO</source>
        <translation>GPIO</translation>
    </message>
    <message>
        <source>连接状态</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>录像</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>停止录像</source>
        <translation>Stop rec.</translation>
    </message>
    <message>
        <source>OSD配置</source>
        <translation>OSD</translation>
    </message>
    <message>
        <source>视频配置</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>基本配置</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>输入输出</source>
        <translation>In/Out</translation>
    </message>
    <message>
        <source>白名单</source>
        <translation>White list</translation>
    </message>
    <message>
        <source>车牌查询</source>
        <translation>Plate query</translation>
    </message>
    <message>
        <source>485控制</source>
        <translation>RS-485</translation>
    </message>
    <message>
        <source>语音播放</source>
        <translation>Play voice</translation>
    </message>
    <message>
        <source>请选择一台列表中的设备!</source>
        <translation>Please choose a device in the list!</translation>
    </message>
    <message>
        <source>未能加载相机库 libKqLPRSDK.so，相机功能不可用!</source>
        <translation>The camera library libKqLPRSDK.so could not be loaded; camera functions are not available!</translation>
    </message>
    <message>
        <source>相机库缺少以下函数，相关功能不可用: </source>
        <translation>The camera library lacks these functions; what needs them is not available: </translation>
    </message>
    <message>
        <source>请选择一台设备</source>
        <translation>Please choose a device</translation>
    </message>
    <message>
        <source>该设备已经输出在视频窗口，请先停止!</source>
        <translation>This device already plays in a video window, stop it first!</translation>
    </message>
    <message>
        <source>图片加载失败: </source>
        <translation>Loading the picture failed: </translation>
    </message>
    <message>
        <source>截图成功 !</source>
        <translation>Snapshot taken!</translation>
    </message>
    <message>
        <source>截图失败，请检查视频是否播放 !</source>
        <translation>Snapshot failed, is the video playing?</translation>
    </message>
    <message>
        <source>录像失败!</source>
        <translation>Recording failed!</translation>
    </message>
    <message>
        <source>连接正常!</source>
        <translation>Connected!</translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation>Connection failed!</translation>
    </message>
    <message>
        <source>获取IO输入状态失败!</source>
        <translation>Reading the IO input state failed!</translation>
    </message>
    <message>
        <source>IOIput is [闭路]</source>
        <translation>IO input is [closed]</translation>
    </message>
    <message>
        <source>IOIput is [开路]</source>
        <translation>IO input is [open]</translation>
    </message>
    <message>
        <source>该设备已经打开!</source>
        <translation>This device is already open!</translation>
    </message>
</context>
<context>
    <name>TFormNetCfg</name>
    <message>
        <source>IP配置</source>
        <translation>IP settings</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>192.168.1.101</source>
        <translation>192.168.1.101</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Subnet mask</translation>
    </message>
    <message>
        <source>255.255.255.0</source>
        <translation>255.255.255.0</translation>
    </message>
    <message>
        <source>默认网关</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>192.168.1.1</source>
        <translation>192.168.1.1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>设备IP跟网关不在同一网段，请重新输入!</source>
        <translation>The device IP and the gateway are not in one subnet, please enter them again!</translation>
    </message>
    <message>
        <source>修改网络参数失败，请重新输入!</source>
        <translation>Changing the network settings failed, please enter them again!</translation>
    </message>
    <message>
        <source>修改网络参数成功!</source>
        <translation>Network settings changed!</translation>
    </message>
</context>
<context>
    <name>TFormOSDSet</name>
    <message>
        <source>OSD配置</source>
        <translation>OSD</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>日期格式</source>
        <translation>Date format</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>日期X</source>
        <translation>Date X</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>日期Y</source>
        <translation>Date Y</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>时间格式</source>
        <translation>Time format</translation>
    </message>
    <message>
        <source>时间X</source>
        <translation>Time X</translation>
    </message>
    <message>
        <source>时间Y</source>
        <translation>Time Y</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>文字内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>文字X</source>
        <translation>Text X</translation>
    </message>
    <message>
        <source>文字Y</source>
        <translation>Text Y</translation>
    </message>
    <message>
        <source>是否更新时间</source>
        <translation>Update the time</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation>HH:mm:ss</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OSD文字不能超过15个字节!</source>
        <translation>The OSD text cannot exceed 15 bytes!</translation>
    </message>
    <message>
        <source>修改成功!</source>
        <translation>Changed!</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>OSD参数修改成功!</source>
        <translation>OSD settings changed!</translation>
    </message>
    <message>
        <source>OSD参数修改失败!</source>
        <translation>Changing the OSD settings failed!</translation>
    </message>
</context>
<context>
    <name>TFormPlateQuery</name>
    <message>
        <source>车牌查询</source>
        <translation>Plate query</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation>HH:mm:ss</translation>
    </message>
    <message>
        <source>开始时刻</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>车牌号</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>结束时刻</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>页码</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>记录ID</source>
        <translation>Record ID</translation>
    </message>
    <message>
        <source>记录时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>触发类型</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>车牌颜色</source>
        <translation>Plate colour</translation>
    </message>
    <message>
        <source>车牌号不能超过31个字节!</source>
        <translation>The plate cannot exceed 31 bytes!</translation>
    </message>
    <message>
        <source>图片已删除!</source>
        <translation>Picture deleted!</translation>
    </message>
    <message>
        <source>图片保存失败: </source>
        <translation>Saving the picture failed: </translation>
    </message>
</context>
<context>
    <name>TFormPlateShow</name>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
</context>
<context>
    <name>TFormPlayVoice</name>
    <message>
        <source>语音播放</source>
        <translation>Play voice</translation>
    </message>
    <message>
        <source>语音文字</source>
        <translation>Voice text</translation>
    </message>
    <message>
        <source>播放语音</source>
        <translation>Play voice</translation>
    </message>
</context>
<context>
    <name>TFormSerialControl</name>
    <message>
        <source>485控制</source>
        <translation>RS-485</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port no.</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>接收数据</source>
        <translation>Received data</translation>
    </message>
    <message>
        <source>十六进制显示</source>
        <translation>Show as hex</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>发送数据</source>
        <translation>Send data</translation>
    </message>
    <message>
        <source>十六进制发送( 01 FE ...)</source>
        <translation>Send as hex ( 01 FE ...)</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>打开串口失败，请调试!</source>
        <translation>Opening the serial port failed, please check it!</translation>
    </message>
    <message>
        <source>请先打开出口通道!</source>
        <translation>Open the channel first!</translation>
    </message>
    <message>
        <source>发送成功!</source>
        <translation>Sent!</translation>
    </message>
    <message>
        <source>通道已打开: </source>
        <translation>Channel open: </translation>
    </message>
    <message>
        <source>通道未打开</source>
        <translation>Channel not open</translation>
    </message>
</context>
<context>
    <name>TFormVideoCfg</name>
    <message>
        <source>视频配置</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>主码流</source>
        <translation>Main stream</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>帧率</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>编码方式</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>码流控制</source>
        <translation>Rate control</translation>
    </message>
    <message>
        <source>图片质量</source>
        <translation>Picture quality</translation>
    </message>
    <message>
        <source>码流上限</source>
        <translation>Bit rate limit</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>视频源</source>
        <translation>Video source</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>对比度</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>饱和度</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>清晰度</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>视频制式</source>
        <translation>Video standard</translation>
    </message>
    <message>
        <source>曝光时间</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>图像翻转</source>
        <translation>Image flip</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>码流范围为0-4096，请重新输入!</source>
        <translation>The bit rate is 0 to 4096, please enter it again!</translation>
    </message>
    <message>
        <source>设置分辨率失败，请重试!</source>
        <translation>Setting the resolution failed, please try again!</translation>
    </message>
    <message>
        <source>设置帧率失败，请重试!</source>
        <translation>Setting the frame rate failed, please try again!</translation>
    </message>
    <message>
        <source>设置编码方式失败，请重试!</source>
        <translation>Setting the encoding failed, please try again!</translation>
    </message>
    <message>
        <source>设置码流控制失败，请重试!</source>
        <translation>Setting the rate control failed, please try again!</translation>
    </message>
    <message>
        <source>设置图像质量失败，请重试!</source>
        <translation>Setting the picture quality failed, please try again!</translation>
    </message>
    <message>
        <source>设置码流上限失败，请重试!</source>
        <translation>Setting the bit rate limit failed, please try again!</translation>
    </message>
    <message>
        <source>设置成功 !</source>
        <translation>Set!</translation>
    </message>
</context>
<context>
    <name>TFormWLAdd</name>
    <message>
        <source>添加白名单</source>
        <translation>Add white list entry</translation>
    </message>
    <message>
        <source>车牌号:</source>
        <translation>Plate:</translation>
    </message>
    <message>
        <source>是否启用:</source>
        <translation>Enabled:</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>是否启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>过期时间:</source>
        <translation>Expires:</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>过期日期</source>
        <translation>Expiry date</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation>HH:mm:ss</translation>
    </message>
    <message>
        <source>过期时刻</source>
        <translation>Expiry time</translation>
    </message>
    <message>
        <source>是否报警:</source>
        <translation>Alarm:</translation>
    </message>
    <message>
        <source>是否报警</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TFormWLEdit</name>
    <message>
        <source>修改白名单</source>
        <translation>Edit white list entry</translation>
    </message>
    <message>
        <source>车牌号:</source>
        <translation>Plate:</translation>
    </message>
    <message>
        <source>是否启用:</source>
        <translation>Enabled:</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>是否启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>过期时间:</source>
        <translation>Expires:</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>过期日期</source>
        <translation>Expiry date</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation>HH:mm:ss</translation>
    </message>
    <message>
        <source>过期时刻</source>
        <translation>Expiry time</translation>
    </message>
    <message>
        <source>是否报警:</source>
        <translation>Alarm:</translation>
    </message>
    <message>
        <source>是否报警</source>
        <translation>Alarm</translation>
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
    <name>TFormWhiteList</name>
    <message>
        <source>白名单</source>
        <translation>White list</translation>
    </message>
    <message>
        <source>车牌号</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>白名单列表</source>
        <translation>White list</translation>
    </message>
    <message>
        <source>车牌ID</source>
        <translation>Plate ID</translation>
    </message>
    <message>
        <source>是否启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>过期时间</source>
        <translation>Expires</translation>
    </message>
    <message>
        <source>是否报警</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>车牌号不能超过31个字节!</source>
        <translation>The plate cannot exceed 31 bytes!</translation>
    </message>
</context>
<context>
    <name>THexSendText</name>
    <message>
        <source>16进制数据输入格式不正确，参考(00 01 02 F1 F3... )</source>
        <translation>The hex data is not well formed, e.g. (00 01 02 F1 F3... )</translation>
    </message>
    <message>
        <source>发送数据不能超过1024个字节!</source>
        <translation>The data cannot exceed 1024 bytes!</translation>
    </message>
    <message>
        <source>&apos;$%1&apos; 不是有效的整数</source>
        <translation>&apos;$%1&apos; is not a valid integer</translation>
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
    <name>TNetParamCheck</name>
    <message>
        <source>IP地址格式不正确，请重新输入!</source>
        <translation>The IP address is not valid, please enter it again!</translation>
    </message>
    <message>
        <source>子网掩码格式不正确，请重新输入!</source>
        <translation>The subnet mask is not valid, please enter it again!</translation>
    </message>
    <message>
        <source>默认网关格式不正确，请重新输入!</source>
        <translation>The gateway is not valid, please enter it again!</translation>
    </message>
    <message>
        <source>设备IP跟网关不在同一网段，请重新输入!</source>
        <translation>The device IP and the gateway are not in one subnet, please enter them again!</translation>
    </message>
    <message>
        <source>设备IP不能与网关相同，请重新输入!</source>
        <translation>The device IP cannot be the gateway, please enter it again!</translation>
    </message>
    <message>
        <source>确定把设备 %1 的IP改为 %2 吗?</source>
        <translation>Change the IP of device %1 to %2?</translation>
    </message>
</context>
<context>
    <name>TNumberText</name>
    <message>
        <source>&apos;%1&apos; 不是有效的整数</source>
        <translation>&apos;%1&apos; is not a valid integer</translation>
    </message>
</context>
<context>
    <name>TOpenFailure</name>
    <message>
        <source>设备打开失败，未找到相机库 libKqLPRSDK.so!</source>
        <translation>The device could not be opened: camera library libKqLPRSDK.so not found!</translation>
    </message>
    <message>
        <source>设备打开失败，IP地址 &quot;%1&quot; 无效!</source>
        <translation>The device could not be opened: IP address &quot;%1&quot; is invalid!</translation>
    </message>
    <message>
        <source>设备打开失败，无法连接 %1，请检查IP地址和网络!</source>
        <translation>The device could not be opened: cannot connect to %1, please check the IP address and the network!</translation>
    </message>
    <message>
        <source>设备打开失败，%1 拒绝了端口 %2 的连接，请检查端口!</source>
        <translation>The device could not be opened: %1 refused the connection to port %2, please check the port!</translation>
    </message>
    <message>
        <source>设备打开失败，请检查登录信息!</source>
        <translation>The device could not be opened, please check the login!</translation>
    </message>
</context>
<context>
    <name>TPlateQueryPager</name>
    <message>
        <source>共 0 条记录</source>
        <translation>0 records</translation>
    </message>
    <message>
        <source>共%1条记录, %2/%3</source>
        <translation>%1 records, %2/%3</translation>
    </message>
    <message>
        <source>无上一页记录!</source>
        <translation>No previous page!</translation>
    </message>
    <message>
        <source>无下一页记录!</source>
        <translation>No next page!</translation>
    </message>
</context>
<context>
    <name>TRecordText</name>
    <message>
        <source>稳定结果</source>
        <translation>Stable result</translation>
    </message>
    <message>
        <source>手动触发</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>地感触发</source>
        <translation>Loop detector</translation>
    </message>
    <message>
        <source>虚拟线圈</source>
        <translation>Virtual loop</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
</context>
<context>
    <name>TSerialParamRules</name>
    <message>
        <source>无校验</source>
        <translation>None</translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>Even</translation>
    </message>
</context>
<context>
    <name>TVideoCfgRules</name>
    <message>
        <source>定码流</source>
        <translation>CBR</translation>
    </message>
    <message>
        <source>变码流</source>
        <translation>VBR</translation>
    </message>
    <message>
        <source>最流畅</source>
        <translation>Smoothest</translation>
    </message>
    <message>
        <source>较流畅</source>
        <translation>Smoother</translation>
    </message>
    <message>
        <source>流畅</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>中等</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>清晰</source>
        <translation>Sharp</translation>
    </message>
    <message>
        <source>较清晰</source>
        <translation>Sharper</translation>
    </message>
    <message>
        <source>最清晰</source>
        <translation>Sharpest</translation>
    </message>
    <message>
        <source>0~8ms 停车场推荐</source>
        <translation>0~8ms car park</translation>
    </message>
    <message>
        <source>0~2ms 卡口推荐</source>
        <translation>0~2ms checkpoint</translation>
    </message>
    <message>
        <source>原始图像</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>上下翻转</source>
        <translation>Flip vertical</translation>
    </message>
    <message>
        <source>左右翻转</source>
        <translation>Flip horizontal</translation>
    </message>
    <message>
        <source>中心翻转</source>
        <translation>Rotate 180°</translation>
    </message>
</context>
<context>
    <name>TWhiteListVehicle</name>
    <message>
        <source>车牌号不能为空!</source>
        <translation>The plate cannot be empty!</translation>
    </message>
    <message>
        <source>车牌号不能超过31个字节!</source>
        <translation>The plate cannot exceed 31 bytes!</translation>
    </message>
</context>
</TS>
