<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Monitor</name>
    <message>
        <source>无法保存 %1: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>监视内容已保存到 %1</source>
        <translation>Monitor saved to %1</translation>
    </message>
    <message>
        <source>会话日志: %1</source>
        <translation>Session log: %1</translation>
    </message>
    <message>
        <source>会话日志已停止</source>
        <translation>Session log stopped</translation>
    </message>
    <message>
        <source>会话日志: 请先选择文件</source>
        <translation>Session log: choose a file first</translation>
    </message>
    <message>
        <source>会话日志无法写入 %1: %2, 已停止记录</source>
        <translation>Cannot write the session log %1: %2; logging stopped</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>已达 %1 MB 上限</source>
        <translation>it has reached its limit of %1 MB</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save As…</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>Timestamps</translation>
    </message>
    <message>
        <source>会话日志</source>
        <translation>Session Log</translation>
    </message>
    <message>
        <source>会话日志文件…</source>
        <translation>Session Log File…</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>会话日志文件</source>
        <translation>Session Log File</translation>
    </message>
    <message>
        <source>日志文件 (*.log *.txt);;所有文件 (*)</source>
        <translation>Log files (*.log *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>会话日志 (已停止)</source>
        <translation>Session Log (Stopped)</translation>
    </message>
    <message>
        <source>显示无效数据</source>
        <translation>Show Invalid Data</translation>
    </message>
</context>
<context>
    <name>NetworkPortDialog</name>
    <message>
        <source>添加网络端口</source>
        <translation>Add Network Port</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>主机:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>已保存的网络端口列表无法读取, 未采用</source>
        <translation>The saved list of network ports cannot be read and is not used</translation>
    </message>
    <message>
        <source>长于 %1 个字符</source>
        <translation>longer than %1 characters</translation>
    </message>
    <message>
        <source>重复</source>
        <translation>listed before</translation>
    </message>
    <message>
        <source>已保存的网络端口 &quot;%1&quot; 未采用: %2</source>
        <translation>Saved network port &quot;%1&quot; not used: %2</translation>
    </message>
    <message>
        <source>已保存的网络端口多于 %1 项, 其余 %2 项未采用</source>
        <translation>More than %1 saved network ports: the other %2 are not used</translation>
    </message>
    <message>
        <source>已在远端设定</source>
        <translation>set at the far end</translation>
    </message>
    <message>
        <source>网关的线路设置, 本软件不改变</source>
        <translation>the gateway&apos;s line settings, not changed from here</translation>
    </message>
    <message>
        <source>设备服务器的线路设置, 本软件不改变</source>
        <translation>the device server&apos;s line settings, not changed from here</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>波特率、校验和停止位是设备服务器的: 主窗口中请选择与之相同的</source>
        <translation>Speed, parity and stop bits are the device server&apos;s: choose the same in the main window</translation>
    </message>
    <message>
        <source>波特率、校验和停止位由本软件在远端设定</source>
        <translation>Speed, parity and stop bits are set at the far end from here</translation>
    </message>
    <message>
        <source>波特率、校验和停止位是网关的: 主窗口中请选择与之相同的</source>
        <translation>Speed, parity and stop bits are the gateway&apos;s: choose the same in the main window</translation>
    </message>
    <message>
        <source>将添加: %1</source>
        <translation>To add: %1</translation>
    </message>
    <message>
        <source>添加网络端口…</source>
        <translation>Add network port…</translation>
    </message>
    <message>
        <source>%1 (另有 %2 项未采用)</source>
        <translation>%1 (%2 more not used)</translation>
    </message>
    <message>
        <source>最多保存 %1 个网络端口, %2 未添加</source>
        <translation>At most %1 network ports are kept: %2 not added</translation>
    </message>
</context>
<context>
    <name>detect</name>
    <message>
        <source>无校验</source>
        <translation>no parity</translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation>odd parity</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>even parity</translation>
    </message>
    <message>
        <source>找到模块</source>
        <translation>module found</translation>
    </message>
    <message>
        <source>未找到模块</source>
        <translation>no module found</translation>
    </message>
    <message>
        <source>多个模块在同一站应答</source>
        <translation>several modules answer at one station</translation>
    </message>
    <message>
        <source>本程序正在使用, 未搜索</source>
        <translation>in use by this program, not searched</translation>
    </message>
    <message>
        <source>搜索中设备断开</source>
        <translation>the device went away during the search</translation>
    </message>
    <message>
        <source>搜索中网络连接已断开</source>
        <translation>the network connection was dropped during the search</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>%1 共 %2 项未试 (%3)</source>
        <translation>%1: %2 settings not tried (%3)</translation>
    </message>
    <message>
        <source>探测: %1 (%2)</source>
        <translation>probe: %1 (%2)</translation>
    </message>
    <message>
        <source>探测: 站地址 %1 无效</source>
        <translation>probe: station %1 is not valid</translation>
    </message>
    <message>
        <source>站 %1 确认: %2</source>
        <translation>station %1 confirmed: %2</translation>
    </message>
    <message>
        <source>站 %1 站地址: %2</source>
        <translation>station %1, station register: %2</translation>
    </message>
    <message>
        <source>在站 %1 应答; 重启后为站 %2</source>
        <translation>answers at %1; station %2 after a restart</translation>
    </message>
    <message>
        <source>探测: %1 字节迟到 %2 ms, 再试</source>
        <translation>probe: %1 bytes late, at %2 ms; asked again</translation>
    </message>
    <message>
        <source>站 %1 未生效, 查找模块应答的站</source>
        <translation>station %1 not yet taken; looking for the station the module answers at</translation>
    </message>
    <message>
        <source>模块只在站 00 应答</source>
        <translation>the module answers only at station 00</translation>
    </message>
    <message>
        <source>站 %1 / %2</source>
        <translation>station %1 / %2</translation>
    </message>
    <message>
        <source>站 %1: %2 (%3)</source>
        <translation>station %1: %2 (%3)</translation>
    </message>
    <message>
        <source>站 %1 的请求后 %2 ms 收到迟到的字节, 再问站 %3</source>
        <translation>bytes late by %2 ms after the request to station %1; station %3 asked again</translation>
    </message>
    <message>
        <source>站 %1 应答迟到 (%2 ms), 此后每站等 %3 ms</source>
        <translation>station %1 answers late (%2 ms); each station now waits %3 ms</translation>
    </message>
    <message>
        <source>%1 次应答都校验失败</source>
        <translation>%1 replies, each failing its check</translation>
    </message>
    <message>
        <source>应答有 %1 字节, 一帧只有 %2 字节</source>
        <translation>a reply of %1 bytes, where one frame has %2</translation>
    </message>
    <message>
        <source>%1, 未搜索</source>
        <translation>%1, not searched</translation>
    </message>
    <message>
        <source>共 %1 项未试 (%2)</source>
        <translation>%1 settings not tried (%2)</translation>
    </message>
    <message>
        <source>%1%2 或 %3</source>
        <translation>%1%2 or %3</translation>
    </message>
    <message>
        <source>模块应答像 %1, 而不是 %2</source>
        <translation>the module answers like a %1, not a %2</translation>
    </message>
</context>
<context>
    <name>frmCompare</name>
    <message>
        <source>对比参数</source>
        <translation>Compare with profile</translation>
    </message>
    <message>
        <source>重新读取</source>
        <translation>Read again</translation>
    </message>
    <message>
        <source>写入勾选项</source>
        <translation>Write ticked rows</translation>
    </message>
    <message>
        <source>保存模块参数…</source>
        <translation>Save module as profile…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>参数文件</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>不同</source>
        <translation>Differs</translation>
    </message>
    <message>
        <source>写入结果</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>窗口已关闭</source>
        <translation>the window was closed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>参数文件: %1</source>
        <translation>Profile: %1</translation>
    </message>
    <message>
        <source>模块与参数文件相同</source>
        <translation>The module holds the profile</translation>
    </message>
    <message>
        <source>%1 项不同, 已勾选可写入的项</source>
        <translation>%1 differ; the rows that can be written are ticked</translation>
    </message>
    <message>
        <source>写入完成, 每项已读回核对</source>
        <translation>Written, each read back and checked</translation>
    </message>
    <message>
        <source>写入未全部完成</source>
        <translation>Not everything was written</translation>
    </message>
    <message>
        <source>%1 项仍不同</source>
        <translation>%1 still differ</translation>
    </message>
    <message>
        <source>读取失败: %1</source>
        <translation>not read: %1</translation>
    </message>
    <message>
        <source>正在读取模块参数…</source>
        <translation>Reading the module…</translation>
    </message>
    <message>
        <source>等待写入</source>
        <translation>waiting to be written</translation>
    </message>
    <message>
        <source>已写入并核对</source>
        <translation>written and verified</translation>
    </message>
    <message>
        <source>已写入, 未核对: %1</source>
        <translation>written, not verified: %1</translation>
    </message>
    <message>
        <source>未写入: %1</source>
        <translation>not written: %1</translation>
    </message>
    <message>
        <source>读回 %1, 不是 %2</source>
        <translation>reads back %1, not %2</translation>
    </message>
    <message>
        <source>失败: %1, 可能已写入</source>
        <translation>failed: %1; it may have been written</translation>
    </message>
    <message>
        <source>失败: %1</source>
        <translation>failed: %1</translation>
    </message>
    <message>
        <source>未勾选要写入的项</source>
        <translation>No row is ticked to be written</translation>
    </message>
    <message>
        <source>正在写入 %1 项并读回…</source>
        <translation>Writing %1 rows and reading each back…</translation>
    </message>
    <message>
        <source>模块参数已保存到 %1</source>
        <translation>The module&apos;s values were saved to %1</translation>
    </message>
    <message>
        <source>保存模块参数</source>
        <translation>Save module as profile</translation>
    </message>
    <message>
        <source>参数文件 (*.ini);;所有文件 (*)</source>
        <translation>Profiles (*.ini);;All files (*)</translation>
    </message>
</context>
<context>
    <name>frmFind</name>
    <message>
        <source>搜索模块</source>
        <translation>Find Modules</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>列表中的串口</source>
        <translation>Listed ports</translation>
    </message>
    <message>
        <source>所有能打开的串口</source>
        <translation>Every port that opens</translation>
    </message>
    <message>
        <source>找到模块后继续试完所有波特率、校验和停止位</source>
        <translation>After a module answers, go on through every speed, parity and stop bits</translation>
    </message>
    <message>
        <source>找到后继续搜索</source>
        <translation>Keep searching after a find</translation>
    </message>
    <message>
        <source>开始搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>把选中模块的串口、波特率、停止位、校验、站地址和型号填入主窗口</source>
        <translation>Put the chosen module&apos;s port, speed, stop bits, parity, station and model into the main window</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>硬件ID</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>正在搜索 %1 个串口</source>
        <translation>Searching %1 port(s)</translation>
    </message>
    <message>
        <source>正在搜索 %1 个端口</source>
        <translation>Searching %1 port(s)</translation>
    </message>
    <message>
        <source>线路设置在远端设定</source>
        <translation>Line settings set at the far end</translation>
    </message>
    <message>
        <source>只改变站号: 线路设置属于网关</source>
        <translation>Stations only: the line settings are the gateway's</translation>
    </message>
    <message>
        <source>只改变站号: 线路设置属于设备服务器</source>
        <translation>Stations only: the line settings are the device server's</translation>
    </message>
    <message>
        <source>找到 %1 个模块, 选中后按“使用”</source>
        <translation>Found %1 module(s): choose one and press “Use”</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>未找到模块</source>
        <translation>No module found</translation>
    </message>
    <message>
        <source>有应答但不成立: %1 (%2)</source>
        <translation>answered, but not confirmed: %1 (%2)</translation>
    </message>
    <message>
        <source>; %1 个站有多个模块同时应答</source>
        <translation>; several modules answer at once at %1 station(s)</translation>
    </message>
    <message>
        <source>冲突: 多个模块同时应答 (%1)</source>
        <translation>collision: several modules answer at once (%1)</translation>
    </message>
    <message>
        <source>窗口缺少串口设置</source>
        <translation>The window has no line settings</translation>
    </message>
    <message>
        <source>串口已打开, 请先关闭</source>
        <translation>The port is open: close it first</translation>
    </message>
    <message>
        <source>窗口的列表中没有 %1</source>
        <translation>The window&apos;s lists have no %1</translation>
    </message>
    <message>
        <source>多个模块接在同一条 RS-485 总线上: 在有模块应答的设置下逐个读取站 1 到 247</source>
        <translation>Several modules on one RS-485 bus: read stations 1 to 247 one by one at the settings where a module answers</translation>
    </message>
    <message>
        <source>扫描总线</source>
        <translation>Scan bus</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>QTM830 调试软件</source>
        <translation>QTM830 Config</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>No 43000</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>No 1.5 bits</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 s of power-up, resets speed, parity, stop bits and station to 9600, 8 N 1, 1</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset line</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>型号选择</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址</source>
        <translation>Station address of the module to configure</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>0.01度</source>
        <translation>0.01 °C</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Read CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Read CH2</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>(-12.8-12.7)</source>
        <translation>(-12.8-12.7)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设置范围为(-10.00~+10.00)/PK系列为-12.8~12.7</source>
        <translation>Range -10.00 to +10.00; P, K: -12.8 to 12.7</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>Set all</translation>
    </message>
    <message>
        <source>传感器B值设置</source>
        <translation>NTC B value</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address setting</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>NTC阻值(Ω)</source>
        <translation>NTC (Ω)</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC cannot send 1.5 stop bits; test with 2.0</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>传感器更新速度设置</source>
        <translation>Sensor update rate</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率
传感器B值可随便设置,正负温测量，
温度精确到一位小数点
</source>
        <translation>This tool does not support 43000 baud.
The B value may be set freely; measures above
and below zero, to one decimal place.
</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>CLR</translation>
    </message>
    <message>
        <source>QTM830 变送器 调试软件 </source>
        <translation>QTM830 Transmitter Config </translation>
    </message>
    <message>
        <source>读取所有参数</source>
        <translation>Read All Parameters</translation>
    </message>
    <message>
        <source>搜索模块…</source>
        <translation>Find Modules…</translation>
    </message>
    <message>
        <source>保存参数…</source>
        <translation>Save Parameters…</translation>
    </message>
    <message>
        <source>载入参数…</source>
        <translation>Load Parameters…</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>%1 已打开: %2 bit/s, 停止位 %3, 校验 %4</source>
        <translation>%1 open: %2 bit/s, stop bits %3, parity %4</translation>
    </message>
    <message>
        <source> 打开失败: </source>
        <translation> failed to open: </translation>
    </message>
    <message>
        <source> 已关闭</source>
        <translation> closed</translation>
    </message>
    <message>
        <source> 已断开: 设备被拔出或失去连接, 重新连接后请按“打开”</source>
        <translation> lost: the device was unplugged or disconnected; reconnect it and press “Open”</translation>
    </message>
    <message>
        <source> 已断开: %1, 请按“打开”重新连接</source>
        <translation> lost: %1; press “Open” to connect again</translation>
    </message>
    <message>
        <source>串口设置已更改, 下次打开时生效</source>
        <translation>Line settings changed: they apply when the port is next opened</translation>
    </message>
    <message>
        <source> &lt;a href=&quot;find&quot;&gt;搜索模块…&lt;/a&gt;</source>
        <translation> &lt;a href=&quot;find&quot;&gt;Find modules…&lt;/a&gt;</translation>
    </message>
    <message>
        <source>保存参数: 请先选择型号</source>
        <translation>Save parameters: choose a model first</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save Parameters</translation>
    </message>
    <message>
        <source>参数文件 (*.ini);;所有文件 (*)</source>
        <translation>Parameter files (*.ini);;All files (*)</translation>
    </message>
    <message>
        <source>已保存 %1 个参数到 %2</source>
        <translation>Saved %1 parameter(s) to %2</translation>
    </message>
    <message>
        <source>保存参数失败: </source>
        <translation>Saving parameters failed: </translation>
    </message>
    <message>
        <source>载入参数</source>
        <translation>Load Parameters</translation>
    </message>
    <message>
        <source>载入参数失败: 第 %1 行: %2</source>
        <translation>Loading parameters failed: line %1: %2</translation>
    </message>
    <message>
        <source>载入参数失败: </source>
        <translation>Loading parameters failed: </translation>
    </message>
    <message>
        <source> 已关闭, 以便搜索模块</source>
        <translation> closed for the module search</translation>
    </message>
    <message>
        <source>已选用 %1 上的模块: 站 %2, 按“打开”开始</source>
        <translation>Module on %1 chosen: station %2; press “Open” to start</translation>
    </message>
    <message>
        <source>读取所有参数: 请先选择型号</source>
        <translation>Read all parameters: choose a model first</translation>
    </message>
    <message>
        <source> (站 %1)</source>
        <translation> (station %1)</translation>
    </message>
    <message>
        <source>命令格式错误: </source>
        <translation>Malformed command: </translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>串口写入失败!</source>
        <translation>Writing to the port failed!</translation>
    </message>
    <message>
        <source>发送:</source>
        <translation>Sent:</translation>
    </message>
    <message>
        <source>接收:</source>
        <translation>Received:</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset done</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>n/a</translation>
    </message>
    <message>
        <source>总线上找到的站</source>
        <translation>Stations found on the bus</translation>
    </message>
    <message>
        <source>站 %1  %2  ID %3</source>
        <translation>Station %1  %2  ID %3</translation>
    </message>
    <message>
        <source>站 %1  冲突: 多个模块同时应答</source>
        <translation>Station %1  collision: several modules answer at once</translation>
    </message>
    <message>
        <source>多个模块同时应答? 请用各自的站地址</source>
        <translation>Several modules answering at once? Use each one&apos;s own station</translation>
    </message>
    <message>
        <source>取消等待的请求</source>
        <translation>Cancel Waiting Requests</translation>
    </message>
    <message>
        <source>改用站 %1</source>
        <translation>Use station %1</translation>
    </message>
    <message>
        <source>以 %1 重新打开</source>
        <translation>Reopen at %1</translation>
    </message>
    <message>
        <source> (PC端不支持1.5停止位, 以2.0停止位代替)</source>
        <translation> (a PC cannot send 1.5 stop bits; 2 stand in for them)</translation>
    </message>
    <message>
        <source>&lt;b&gt;[会话日志已停止]&lt;/b&gt; </source>
        <translation>&lt;b&gt;[Session log stopped]&lt;/b&gt; </translation>
    </message>
    <message>
        <source>地址已改为 %1</source>
        <translation>Address changed to %1</translation>
    </message>
    <message>
        <source>设置 %1 不是普通文件: 使用默认设置, 不保存设置</source>
        <translation>The settings %1 are not a regular file: the defaults are used and nothing is kept</translation>
    </message>
    <message>
        <source>设置文件 %1 有 %2 MB, 过大: 使用默认设置, 不保存设置</source>
        <translation>The settings %1 take %2 MB, more than settings ever do: the defaults are used and nothing is kept</translation>
    </message>
    <message>
        <source>, 由站 %1 应答</source>
        <translation>, answered by station %1</translation>
    </message>
    <message>
        <source> (迟到 %1 ms)</source>
        <translation> (%1 ms late)</translation>
    </message>
    <message>
        <source>站 %1 的帧 (%2)</source>
        <translation>a frame from station %1 (%2)</translation>
    </message>
    <message>
        <source>; 同时收到: </source>
        <translation>; also received: </translation>
    </message>
    <message>
        <source>无效数据 (%1):</source>
        <translation>Invalid data (%1):</translation>
    </message>
    <message>
        <source>读取所有: %1 成功, %2 失败</source>
        <translation>Read all: %1 answered, %2 failed</translation>
    </message>
    <message>
        <source>, %1 个已取消</source>
        <translation>, %1 cancelled</translation>
    </message>
    <message>
        <source>已取消 %1 个等待的请求</source>
        <translation>Cancelled %1 waiting requests</translation>
    </message>
    <message>
        <source>: 未发送</source>
        <translation>: not sent</translation>
    </message>
    <message>
        <source>; 已舍入后写入: %1</source>
        <translation>; rounded to be written: %1</translation>
    </message>
    <message>
        <source>; 线路上的每个模块都可能已写入该值</source>
        <translation>; every module on the line may have taken the value</translation>
    </message>
    <message>
        <source>; 线路上的每个模块都可能已写入该值 (已知在线路上的站: %1)</source>
        <translation>; every module on the line may have taken the value (stations known to be on the line: %1)</translation>
    </message>
    <message>
        <source>%1<byte value="xd"/>
<byte value="xd"/>
站 0 是每个模块的地址: 本线路上的站 %2 都会写入该值, 且应答会互相冲突。<byte value="xd"/>
请用各自的站地址。<byte value="xd"/>
<byte value="xd"/>
仍要写入所有模块?</source>
        <translation>%1<byte value="xd"/>
<byte value="xd"/>
Station 0 is every module's address: stations %2 on this line will all take the value, and their replies will collide.<byte value="xd"/>
Address each module by its own station.<byte value="xd"/>
<byte value="xd"/>
Write to all modules anyway?</translation>
    </message>
    <message>
        <source> (ID %1)</source>
        <translation> (ID %1)</translation>
    </message>
    <message>
        <source>站 %1 已有模块应答%2。<byte value="xd"/>
写入后站 %3 的模块也将使用站 %1, 两个模块会同时应答。<byte value="xd"/>
<byte value="xd"/>
仍要写入?</source>
        <translation>A module already answers at station %1%2.<byte value="xd"/>
Once written, the module at station %3 will use station %1 too, and both will answer at once.<byte value="xd"/>
<byte value="xd"/>
Write anyway?</translation>
    </message>
    <message>
        <source>: 未发送, 站 %1 已有模块应答</source>
        <translation>: not sent, a module already answers at station %1</translation>
    </message>
    <message>
        <source>温度曲线…</source>
        <translation>Temperature Trend…</translation>
    </message>
    <message>
        <source>校准偏移…</source>
        <translation>Trim Offset…</translation>
    </message>
    <message>
        <source>修改记录…</source>
        <translation>Change Log…</translation>
    </message>
    <message>
        <source>右键菜单: 读取所有参数 (F5), 搜索模块 (Ctrl+F), 温度曲线 (Ctrl+T), 保存/载入参数</source>
        <translation>Right-click menu: Read All Parameters (F5), Find Modules (Ctrl+F), Trend (Ctrl+T), Save/Load Parameters</translation>
    </message>
    <message>
        <source>请先选择型号</source>
        <translation>Choose a model first</translation>
    </message>
    <message>
        <source>地址无效</source>
        <translation>The address is not valid</translation>
    </message>
    <message>
        <source>写入全部参数</source>
        <translation>Write All Parameters</translation>
    </message>
    <message>
        <source>已载入 %1 个参数, 未发送 (右键菜单: 写入全部参数)</source>
        <translation>Loaded %1 parameter(s), nothing sent (context menu: Write All Parameters)</translation>
    </message>
    <message>
        <source>写入全部参数: 请先载入参数</source>
        <translation>Write all parameters: load parameters first</translation>
    </message>
    <message>
        <source>写入全部参数: 参数文件适用于 %1, 请选择该型号</source>
        <translation>Write all parameters: the profile is for %1; choose that model</translation>
    </message>
    <message>
        <source>写入全部参数: </source>
        <translation>Write all parameters: </translation>
    </message>
    <message>
        <source>写入全部参数: 上次写入尚未完成</source>
        <translation>Write all parameters: the last write is not finished yet</translation>
    </message>
    <message>
        <source>写入全部参数: %1 请输入 %2</source>
        <translation>Write all parameters: %1: please enter %2</translation>
    </message>
    <message>
        <source>无法发送</source>
        <translation>cannot be sent</translation>
    </message>
    <message>
        <source>%1 读回 %2, 应为 %3</source>
        <translation>%1 reads back %2, not %3</translation>
    </message>
    <message>
        <source>未读回</source>
        <translation>not read back</translation>
    </message>
    <message>
        <source>写入全部参数: %1 个一致, %2 个不同</source>
        <translation>Write all parameters: %1 the same, %2 different</translation>
    </message>
    <message>
        <source>改用站 %1, 以 %2 重新打开</source>
        <translation>Use station %1, reopen at %2</translation>
    </message>
    <message>
        <source>模块已改用 %1: 线路由网关设定, 本软件无法跟随, 请把网关设为该线路</source>
        <translation>The module now uses %1: the line is set by the gateway, which this program cannot follow; set the gateway to that line</translation>
    </message>
    <message>
        <source>模块已改用 %1: 线路由设备服务器设定, 本软件无法跟随, 请把设备服务器设为该线路</source>
        <translation>The module now uses %1: the line is set by the device server, which this program cannot follow; set the device server to that line</translation>
    </message>
    <message>
        <source>地址已改为 %1; </source>
        <translation>Address changed to %1; </translation>
    </message>
    <message>
        <source>, %1 个未应答</source>
        <translation>, %1 unanswered</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>, 读回 %1</source>
        <translation>, read back %1</translation>
    </message>
    <message>
        <source>, %1 个写入失败</source>
        <translation>, %1 failed</translation>
    </message>
    <message>
        <source>, %1 个未写入</source>
        <translation>, %1 not written</translation>
    </message>
    <message>
        <source>已写入并读回一致: %1</source>
        <translation>written and read back the same: %1</translation>
    </message>
    <message>
        <source>已写入, 未读回</source>
        <translation>written, not read back</translation>
    </message>
    <message>
        <source>写入全部参数: 已取消, 未写入</source>
        <translation>Write all parameters: cancelled, nothing written</translation>
    </message>
    <message>
        <source>写入全部参数: 未写入</source>
        <translation>Write all parameters: nothing written</translation>
    </message>
    <message>
        <source>%1: 无法写入 (%2)</source>
        <translation>%1: cannot be written (%2)</translation>
    </message>
    <message>
        <source>%1: 未读出 (%2) → %3</source>
        <translation>%1: not read (%2) → %3</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>写入全部参数 (站 %1):</source>
        <translation>Write all parameters (station %1):</translation>
    </message>
    <message>
        <source>写入全部参数:</source>
        <translation>Write all parameters:</translation>
    </message>
    <message>
        <source>%1 个与模块一致</source>
        <translation>%1 the same as the module holds</translation>
    </message>
    <message>
        <source>模块已是这些值, 仍然写入?</source>
        <translation>The module holds these values already. Write them anyway?</translation>
    </message>
    <message>
        <source>写入以上参数?</source>
        <translation>Write the values above?</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>; 站地址和通信设置在模块重启后生效 (重启模块)</source>
        <translation>; the station and line settings take effect when the module restarts (Restart)</translation>
    </message>
    <message>
        <source>写入全部参数: 请先选择型号</source>
        <translation>Write all parameters: choose a model first</translation>
    </message>
    <message>
        <source>%1 (%2, 停止位 %3, 校验 %4)</source>
        <translation>%1 (%2, stop bits %3, parity %4)</translation>
    </message>
    <message>
        <source>对比参数…</source>
        <translation>Compare with profile…</translation>
    </message>
    <message>
        <source>已载入的参数文件</source>
        <translation>the profile loaded</translation>
    </message>
    <message>
        <source>窗口中的参数</source>
        <translation>the window&apos;s fields</translation>
    </message>
    <message>
        <source>参数文件适用于 %1, 请选择该型号</source>
        <translation>The profile is for %1: choose that model</translation>
    </message>
    <message>
        <source>串口已关闭, 可能已写入</source>
        <translation>port closed; it may have been written</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>%1<byte value="xd"/>
<byte value="xd"/>
修改记录无法写入: %2<byte value="xd"/>
这次写入不会留下记录。<byte value="xd"/>
<byte value="xd"/>
仍然写入?</source>
        <translation>%1<byte value="xd"/>
<byte value="xd"/>
The change log cannot be written: %2<byte value="xd"/>
This write will leave no record.<byte value="xd"/>
<byte value="xd"/>
Write anyway?</translation>
    </message>
    <message>
        <source>; 修改记录未写入: %1</source>
        <translation>; change log not written: %1</translation>
    </message>
    <message>
        <source>操作员…</source>
        <translation>Operator…</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>修改记录中的操作员 (留空: 系统用户 %1):</source>
        <translation>Operator in the change log (empty: the OS user %1):</translation>
    </message>
    <message>
        <source>操作员: %1</source>
        <translation>Operator: %1</translation>
    </message>
    <message>
        <source> (读回 %1)</source>
        <translation> (read back %1)</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>About</translation>
    </message>
    <message>
        <source>QTM830 温度变送模块调试软件 </source>
        <translation>QTM830 Temperature Module Config </translation>
    </message>
    <message>
        <source>两通道温度变送模块</source>
        <translation>Two-channel temperature module</translation>
    </message>
    <message>
        <source>NTC · 铂电阻 · 热电偶 · 数字温度传感器</source>
        <translation>NTC · RTD · thermocouple · digital sensor</translation>
    </message>
    <message>
        <source>Modbus RTU · 串行通信</source>
        <translation>Modbus RTU · serial line</translation>
    </message>
    <message>
        <source>温度变送器</source>
        <translation>Temperature transmitter</translation>
    </message>
</context>
<context>
    <name>frmTrend</name>
    <message>
        <source>温度曲线</source>
        <translation>Temperature Trend</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>两次读取之间的时间; 最短为当前波特率下一次读取所需的时间</source>
        <translation>Time between two readings; at least what one reading takes at the line speed</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>显示范围</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>导出 PNG…</source>
        <translation>Export PNG…</translation>
    </message>
    <message>
        <source>把曲线的请求和应答也写入主窗口的监视框</source>
        <translation>Also log the trend&apos;s requests and replies in the main window&apos;s monitor</translation>
    </message>
    <message>
        <source>记录曲线报文</source>
        <translation>Log trend frames</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>Std. dev.</translation>
    </message>
    <message>
        <source>缺口</source>
        <translation>Gaps</translation>
    </message>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>6 小时</source>
        <translation>6 h</translation>
    </message>
    <message>
        <source>24 小时</source>
        <translation>24 h</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>此线路速度下一次读取至少需要 %1 ms, 间隔已设为 %1 ms</source>
        <translation>One reading takes at least %1 ms at this line speed: the interval is set to %1 ms</translation>
    </message>
    <message>
        <source>间隔 %1 ms 太短: %2 bit/s 时一次读取至少需要 %3 ms</source>
        <translation>An interval of %1 ms is too short: at %2 bit/s one reading takes at least %3 ms</translation>
    </message>
    <message>
        <source>间隔 %1 ms</source>
        <translation>Interval %1 ms</translation>
    </message>
    <message>
        <source>%1 已读取</source>
        <translation>%1 read</translation>
    </message>
    <message>
        <source>%1 缺口: %2</source>
        <translation>%1 gap: %2</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>继续读取</source>
        <translation>Reading again</translation>
    </message>
    <message>
        <source>已清除</source>
        <translation>Cleared</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已导出 %1 条读数到 %2</source>
        <translation>Exported %1 reading(s) to %2</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>Saved %1</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出 PNG</source>
        <translation>Export PNG</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>温度曲线 - %1</source>
        <translation>Temperature Trend - %1</translation>
    </message>
    <message>
        <source>%1, 站 %2, %3</source>
        <translation>%1, station %2, %3</translation>
    </message>
    <message>
        <source>曲线已停止: %1</source>
        <translation>Trend stopped: %1</translation>
    </message>
    <message>
        <source>读数属于 %1, 现在选的是 %2: 先导出, 再按“清除”和“继续”读取新的模块</source>
        <translation>The readings are of %1, and %2 is chosen now: export them, then press Clear and Resume to read the new module</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>站</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>时间范围</source>
        <translation>Time span</translation>
    </message>
    <message>
        <source>只写入了一部分, 磁盘可能已满</source>
        <translation>Only part of it was written: the disk may be full</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
</context>
<context>
    <name>frmAudit</name>
    <message>
        <source>修改记录</source>
        <translation>Change log</translation>
    </message>
    <message>
        <source>只显示硬件 ID</source>
        <translation>Only hardware ID</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>已核对</source>
        <translation>verified</translation>
    </message>
    <message>
        <source>读回不同</source>
        <translation>reads back another value</translation>
    </message>
    <message>
        <source>已写入, 未核对</source>
        <translation>written, not verified</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>修改记录 %1 不是普通文件</source>
        <translation>the change log %1 is not a regular file</translation>
    </message>
    <message>
        <source>修改记录 %1 过大, 未读取</source>
        <translation>the change log %1 is too large to read</translation>
    </message>
    <message>
        <source>无法读取修改记录 %1: %2</source>
        <translation>cannot read the change log %1: %2</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>站</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>硬件 ID</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>写入前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>写入值</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Why</translation>
    </message>
    <message>
        <source>程序</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>硬件 ID %1 的修改记录: %2 条</source>
        <translation>Changes to hardware ID %1: %2</translation>
    </message>
    <message>
        <source>所有模块的修改记录: %1 条</source>
        <translation>Changes to every module: %1</translation>
    </message>
    <message>
        <source>; %1 行不是记录, 未显示</source>
        <translation>; %1 lines that are no record are not shown</translation>
    </message>
    <message>
        <source>无法写入修改记录 %1: %2</source>
        <translation>Cannot write the change log %1: %2</translation>
    </message>
</context>
<context>
    <name>frmTrim</name>
    <message>
        <source>校准偏移</source>
        <translation>Trim offset</translation>
    </message>
    <message>
        <source>参考温度计的读数</source>
        <translation>Reference thermometer readings</translation>
    </message>
    <message>
        <source>读数次数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>读数间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>开始校准</source>
        <translation>Start trim</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>参考温度</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>Std. deviation</translation>
    </message>
    <message>
        <source>漂移</source>
        <translation>Drift</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>%1 校准前</source>
        <translation>%1 as found</translation>
    </message>
    <message>
        <source>%1 校准后</source>
        <translation>%1 as left</translation>
    </message>
    <message>
        <source>校准后读数 %1/%2: %3</source>
        <translation>As left, reading %1/%2: %3</translation>
    </message>
    <message>
        <source>校准前读数 %1/%2: %3</source>
        <translation>As found, reading %1/%2: %3</translation>
    </message>
    <message>
        <source>正在写入新的偏移值并读回…</source>
        <translation>Writing the new offsets and reading them back…</translation>
    </message>
    <message>
        <source>窗口已关闭</source>
        <translation>the window was closed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>请先打开串口</source>
        <translation>Open the port first</translation>
    </message>
    <message>
        <source>正在读取偏移值…</source>
        <translation>Reading the offsets…</translation>
    </message>
    <message>
        <source>校准完成: 校准后误差不超过 %1 °C</source>
        <translation>Trimmed: as left, within %1 °C of the reference</translation>
    </message>
    <message>
        <source>校准完成，但校准后误差超过 %1 °C</source>
        <translation>Trimmed, but as left more than %1 °C from the reference</translation>
    </message>
    <message>
        <source>校准中止前已写入模块: 见表中的偏移值和写入结果</source>
        <translation>The module was written before the trim stopped: see the offsets and what was written in the table</translation>
    </message>
    <message>
        <source>未写入模块</source>
        <translation>Nothing was written to the module</translation>
    </message>
</context>
<context>
    <name>maker</name>
    <message>
        <source>示例仪表有限公司</source>
        <translation>Example Instruments Co., Ltd.</translation>
    </message>
</context>
<context>
    <name>master</name>
    <message>
        <source>线路繁忙: %2 秒内收到 %1 字节, 不成帧</source>
        <translation>line busy: %1 bytes in %2 s that make no frame</translation>
    </message>
</context>
<context>
    <name>net</name>
    <message>
        <source>tcp://主机:端口, rfc2217://主机:端口 或 modbus-tcp://主机:端口</source>
        <translation>tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是网络端口, 应为 %2</source>
        <translation>&quot;%1&quot; is not a network port; use %2</translation>
    </message>
    <message>
        <source>未知的网络端口类型 &quot;%1&quot;, 应为 %2</source>
        <translation>unknown kind of network port &quot;%1&quot;; use %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 中的 IPv6 地址缺少 &quot;]&quot;</source>
        <translation>the IPv6 address in &quot;%1&quot; lacks &quot;]&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 中 &quot;]&quot; 之后应为 &quot;:端口&quot;</source>
        <translation>&quot;%1&quot;: after &quot;]&quot; comes &quot;:PORT&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是 IPv6 地址</source>
        <translation>&quot;%1&quot; is not an IPv6 address</translation>
    </message>
    <message>
        <source>IPv6 地址须写在方括号中, 如 %1://[::1]:502</source>
        <translation>an IPv6 address goes in brackets, as %1://[::1]:502</translation>
    </message>
    <message>
        <source>主机名 &quot;%1&quot; 含有无效字符</source>
        <translation>the host name &quot;%1&quot; holds characters no host name has</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 缺少主机名, 应为 %2://主机:端口</source>
        <translation>&quot;%1&quot; has no host; use %2://HOST:PORT</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 缺少端口号, 应为 %2://主机:端口</source>
        <translation>&quot;%1&quot; has no port number; use %2://HOST:PORT</translation>
    </message>
    <message>
        <source>端口号应为 %1 到 %2, 不是 &quot;%3&quot;</source>
        <translation>the port number must be %1 to %2, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>%1 拒绝了 Telnet 选项 %2</source>
        <translation>%1 refused the Telnet option %2</translation>
    </message>
    <message>
        <source>%1 未应答 Telnet 选项 %2, 线路设置由服务器决定</source>
        <translation>%1 did not answer the Telnet option %2; the line stays as the server set it</translation>
    </message>
    <message>
        <source>%1 拒绝了 Telnet 选项 %2, 线路设置由服务器决定</source>
        <translation>%1 refused the Telnet option %2; the line stays as the server set it</translation>
    </message>
    <message>
        <source>%1 未确认线路设置 %2, 此后不再等待其确认</source>
        <translation>%1 did not confirm the line %2; its confirmations are no longer waited for</translation>
    </message>
    <message>
        <source>%1, %2 位数据</source>
        <translation>%1, %2 data bits</translation>
    </message>
    <message>
        <source>%1 把线路设为 %2, 而不是 %3</source>
        <translation>%1 set the line to %2, not %3</translation>
    </message>
</context>
<context>
    <name>protocol</name>
    <message>
        <source>%1 到 %2 之间的数</source>
        <translation>a number from %1 to %2</translation>
    </message>
    <message>
        <source>%1 到 %2 之间的整数</source>
        <translation>a whole number from %1 to %2</translation>
    </message>
    <message>
        <source>%1 的值“%2”无法发送。<byte value="xd"/>
请输入 %3。</source>
        <translation>The value “%2” of %1 cannot be sent.<byte value="xd"/>
Please enter %3.</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address setting</translation>
    </message>
    <message>
        <source>传感器更新速度</source>
        <translation>Sensor update rate</translation>
    </message>
    <message>
        <source>偏移值 CH1</source>
        <translation>Offset CH1</translation>
    </message>
    <message>
        <source>偏移值 CH2</source>
        <translation>Offset CH2</translation>
    </message>
    <message>
        <source>传感器B值 CH1</source>
        <translation>B value CH1</translation>
    </message>
    <message>
        <source>传感器B值 CH2</source>
        <translation>B value CH2</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Choose an entry first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>CH1 temperature, °C (read only)</source>
        <translation>CH1 temperature, °C (read only)</translation>
    </message>
    <message>
        <source>CH2 temperature, °C (read only)</source>
        <translation>CH2 temperature, °C (read only)</translation>
    </message>
    <message>
        <source>CH1 zero offset, °C: 0.01 °C steps on N, D, H, 0.1 °C on P, K</source>
        <translation>CH1 zero offset, °C: 0.01 °C steps on N, D, H, 0.1 °C on P, K</translation>
    </message>
    <message>
        <source>CH2 zero offset, °C</source>
        <translation>CH2 zero offset, °C</translation>
    </message>
    <message>
        <source>CH1 NTC B value (N)</source>
        <translation>CH1 NTC B value (N)</translation>
    </message>
    <message>
        <source>CH2 NTC B value (N)</source>
        <translation>CH2 NTC B value (N)</translation>
    </message>
    <message>
        <source>CH1 NTC resistance, ohm (N, read only)</source>
        <translation>CH1 NTC resistance, ohm (N, read only)</translation>
    </message>
    <message>
        <source>CH2 NTC resistance, ohm (N, read only)</source>
        <translation>CH2 NTC resistance, ohm (N, read only)</translation>
    </message>
    <message>
        <source>module temperature, °C (N, K, read only)</source>
        <translation>module temperature, °C (N, K, read only)</translation>
    </message>
    <message>
        <source>hardware ID (read only)</source>
        <translation>hardware ID (read only)</translation>
    </message>
    <message>
        <source>station address, 1 to 247</source>
        <translation>station address, 1 to 247</translation>
    </message>
    <message>
        <source>line speed, bit/s: 600 ... 115200</source>
        <translation>line speed, bit/s: 600 ... 115200</translation>
    </message>
    <message>
        <source>stop bits: 1.0, 1.5 or 2.0</source>
        <translation>stop bits: 1.0, 1.5 or 2.0</translation>
    </message>
    <message>
        <source>parity: NONE, ODD or EVEN</source>
        <translation>parity: NONE, ODD or EVEN</translation>
    </message>
    <message>
        <source>sensor type: PT100, PT1000 (P); K, J, R, S, T, E, B, N (K)</source>
        <translation>sensor type: PT100, PT1000 (P); K, J, R, S, T, E, B, N (K)</translation>
    </message>
    <message>
        <source>sensor update speed (D, H)</source>
        <translation>sensor update speed (D, H)</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>not supported</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1不符: 应为 %2, 收到 %3</source>
        <translation>%1 mismatch: expected %2, got %3</translation>
    </message>
    <message>
        <source> 或 </source>
        <translation> or </translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>功能码</source>
        <translation>Function code</translation>
    </message>
    <message>
        <source>字节数</source>
        <translation>Byte count</translation>
    </message>
    <message>
        <source>帧长度</source>
        <translation>Frame length</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>回显地址</source>
        <translation>Echoed address</translation>
    </message>
    <message>
        <source>回显数值</source>
        <translation>Echoed value</translation>
    </message>
    <message>
        <source>回显数量</source>
        <translation>Echoed count</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>Reply does not match</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <source>网关无通往从站的路径</source>
        <translation>gateway has no path to the station</translation>
    </message>
    <message>
        <source>网关后的从站无应答</source>
        <translation>no reply from the station behind the gateway</translation>
    </message>
    <message>
        <source>网关: 无通往站 %1 的路径</source>
        <translation>gateway: no path to station %1</translation>
    </message>
    <message>
        <source>网关: 站 %1 无应答</source>
        <translation>gateway: no reply from station %1</translation>
    </message>
    <message>
        <source>异常 </source>
        <translation>Exception </translation>
    </message>
    <message>
        <source>读取成功</source>
        <translation>Read OK</translation>
    </message>
    <message>
        <source>写入成功</source>
        <translation>Write OK</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>应答不完整: 收到 %1 字节, 至少需 %2 字节</source>
        <translation>Incomplete reply: %1 bytes received, at least %2 needed</translation>
    </message>
    <message>
        <source>请求无法核对</source>
        <translation>The request cannot be checked</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>%1 is read only</source>
        <translation>%1 is read only</translation>
    </message>
    <message>
        <source>%1 has no %2</source>
        <translation>%1 has no %2</translation>
    </message>
    <message>
        <source>%1 cannot be &quot;%2&quot;: choose one of %3</source>
        <translation>%1 cannot be &quot;%2&quot;: choose one of %3</translation>
    </message>
    <message>
        <source>%1: %2 is not a whole multiple of %3, the step the module stores</source>
        <translation>%1: %2 is not a whole multiple of %3, the step the module stores</translation>
    </message>
    <message>
        <source>%1 depends on the model; name it in a line model = N, D, H, P or K</source>
        <translation>%1 depends on the model; name it in a line model = N, D, H, P or K</translation>
    </message>
    <message>
        <source>unknown section %1: a profile has one section, [module]</source>
        <translation>unknown section %1: a profile has one section, [module]</translation>
    </message>
    <message>
        <source>expected NAME = VALUE, found &quot;%1&quot;</source>
        <translation>expected NAME = VALUE, found &quot;%1&quot;</translation>
    </message>
    <message>
        <source>a setting before the [module] section</source>
        <translation>a setting before the [module] section</translation>
    </message>
    <message>
        <source>model named twice (first on line %1)</source>
        <translation>model named twice (first on line %1)</translation>
    </message>
    <message>
        <source>model cannot be &quot;%1&quot;: choose N, D, H, P or K</source>
        <translation>model cannot be &quot;%1&quot;: choose N, D, H, P or K</translation>
    </message>
    <message>
        <source>unknown parameter &quot;%1&quot;; a profile sets %2</source>
        <translation>unknown parameter &quot;%1&quot;; a profile sets %2</translation>
    </message>
    <message>
        <source>%1 set twice (first on line %2)</source>
        <translation>%1 set twice (first on line %2)</translation>
    </message>
    <message>
        <source>the profile is for %1, not %2</source>
        <translation>the profile is for %1, not %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file; a profile is a text file</source>
        <translation>%1 is not a regular file; a profile is a text file</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes; a profile holds at most %3</source>
        <translation>%1 holds %2 bytes; a profile holds at most %3</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 holds more than %2 bytes; a profile holds at most %2</source>
        <translation>%1 holds more than %2 bytes; a profile holds at most %2</translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text</source>
        <translation>%1 is not UTF-8 text</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>qtm830ctl</name>
    <message>
        <source>no serial port %1</source>
        <translation>no serial port %1</translation>
    </message>
    <message>
        <source>kept by the window, not connected to</source>
        <translation>kept by the window, not connected to</translation>
    </message>
    <message>
        <source>qtm830ctl: %1: the line settings are the device server&apos;s, not set from here: only stations are looked for, timed for %2
</source>
        <translation>qtm830ctl: %1: the line settings are the device server&apos;s, not set from here: only stations are looked for, timed for %2
</translation>
    </message>
    <message>
        <source>%1: the line settings are the device server&apos;s, not set from here: the module would move to %2, where this port cannot follow; use &apos;write&apos; and &apos;restart&apos;, then set the device server to that line</source>
        <translation>%1: the line settings are the device server&apos;s, not set from here: the module would move to %2, where this port cannot follow; use &apos;write&apos; and &apos;restart&apos;, then set the device server to that line</translation>
    </message>
    <message>
        <source>%1 at %2: %3</source>
        <translation>%1 at %2: %3</translation>
    </message>
    <message>
        <source>the port did not take the request %1</source>
        <translation>the port did not take the request %1</translation>
    </message>
    <message>
        <source>the device went away</source>
        <translation>the device went away</translation>
    </message>
    <message>
        <source>%1 to %2 (station %3, %4)</source>
        <translation>%1 to %2 (station %3, %4)</translation>
    </message>
    <message>
        <source>%1 reads back %2, not %3</source>
        <translation>%1 reads back %2, not %3</translation>
    </message>
    <message>
        <source>%1 could not be read before the restart: %2</source>
        <translation>%1 could not be read before the restart: %2</translation>
    </message>
    <message>
        <source>the module holds line settings no serial port can use (speed %1, stop %2, parity %3): not restarted</source>
        <translation>the module holds line settings no serial port can use (speed %1, stop %2, parity %3): not restarted</translation>
    </message>
    <message>
        <source>not restarted: not every setting was taken as asked</source>
        <translation>not restarted: not every setting was taken as asked</translation>
    </message>
    <message>
        <source>no restart request</source>
        <translation>no restart request</translation>
    </message>
    <message>
        <source>restart refused: %1</source>
        <translation>restart refused: %1</translation>
    </message>
    <message>
        <source>after the restart: %1 at %2</source>
        <translation>after the restart: %1 at %2</translation>
    </message>
    <message>
        <source>after the restart the module does not answer at station %1, %2</source>
        <translation>after the restart the module does not answer at station %1, %2</translation>
    </message>
    <message>
        <source>; it answers at station %1, %2</source>
        <translation>; it answers at station %1, %2</translation>
    </message>
    <message>
        <source>, nor at any other line setting</source>
        <translation>, nor at any other line setting</translation>
    </message>
    <message>
        <source>the module could not be looked for after the restart</source>
        <translation>the module could not be looked for after the restart</translation>
    </message>
    <message>
        <source>Nothing was sent. &apos;qtm830ctl --help&apos; shows the commands and options.
</source>
        <translation>Nothing was sent. &apos;qtm830ctl --help&apos; shows the commands and options.
</translation>
    </message>
    <message>
        <source>qtm830ctl: no serial ports
</source>
        <translation>qtm830ctl: no serial ports
</translation>
    </message>
    <message>
        <source>qtm830ctl: the scan could not start
</source>
        <translation>qtm830ctl: the scan could not start
</translation>
    </message>
    <message numerus="yes">
        <source>%n module(s) found</source>
        <translation>
            <numerusform>%n module found</numerusform>
            <numerusform>%n modules found</numerusform>
        </translation>
    </message>
    <message>
        <source>qtm830ctl: the station and line settings take effect when the module restarts (&apos;qtm830ctl restart&apos;)
</source>
        <translation>qtm830ctl: the station and line settings take effect when the module restarts (&apos;qtm830ctl restart&apos;)
</translation>
    </message>
    <message>
        <source>--%1 expects %2, not &quot;%3&quot;</source>
        <translation>--%1 expects %2, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>a device path or COMn</source>
        <translation>a device path or COMn</translation>
    </message>
    <message>
        <source>N, D, H, P or K</source>
        <translation>N, D, H, P or K</translation>
    </message>
    <message>
        <source>a speed the serial port can be set to: %1</source>
        <translation>a speed the serial port can be set to: %1</translation>
    </message>
    <message>
        <source>none, odd or even</source>
        <translation>none, odd or even</translation>
    </message>
    <message>
        <source>1 or 2</source>
        <translation>1 or 2</translation>
    </message>
    <message>
        <source>milliseconds from 1 to 60000</source>
        <translation>milliseconds from 1 to 60000</translation>
    </message>
    <message>
        <source>a number from 0 to 10</source>
        <translation>a number from 0 to 10</translation>
    </message>
    <message>
        <source>choose one of --json and --csv</source>
        <translation>choose one of --json and --csv</translation>
    </message>
    <message>
        <source>choose one of --audit and --no-audit</source>
        <translation>choose one of --audit and --no-audit</translation>
    </message>
    <message>
        <source>--audit expects a file</source>
        <translation>--audit expects a file</translation>
    </message>
    <message>
        <source>--operator expects a name</source>
        <translation>--operator expects a name</translation>
    </message>
    <message>
        <source>      --audit FILE      the audit log each write is recorded in (default: the
                        user&apos;s, shared with the window); a log that cannot be
                        written refuses the command, exit 2
      --operator NAME   who writes, as the log records it (default: the user)
      --no-audit        write without a record
</source>
        <translation>      --audit FILE      the audit log each write is recorded in (default: the
                        user&apos;s, shared with the window); a log that cannot be
                        written refuses the command, exit 2
      --operator NAME   who writes, as the log records it (default: the user)
      --no-audit        write without a record
</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>not read before the write</source>
        <translation>not read before the write</translation>
    </message>
    <message>
        <source>not read before the write: %1</source>
        <translation>not read before the write: %1</translation>
    </message>
    <message>
        <source>answers at station %1, %2</source>
        <translation>answers at station %1, %2</translation>
    </message>
    <message>
        <source>the audit log %1 cannot be written (%2): nothing was written; --audit FILE records elsewhere, --no-audit writes without a record</source>
        <translation>the audit log %1 cannot be written (%2): nothing was written; --audit FILE records elsewhere, --no-audit writes without a record</translation>
    </message>
    <message numerus="yes">
        <source>the audit log %1 could not be written (%2); its %n record(s) of %3 follow here:</source>
        <translation>
            <numerusform>the audit log %1 could not be written (%2); its %n record of %3 follows here:</numerusform>
            <numerusform>the audit log %1 could not be written (%2); its %n records of %3 follow here:</numerusform>
        </translation>
    </message>
    <message>
        <source>list takes no arguments</source>
        <translation>list takes no arguments</translation>
    </message>
    <message>
        <source>read what? Name parameters or all</source>
        <translation>read what? Name parameters or all</translation>
    </message>
    <message>
        <source>write what? Give NAME=VALUE</source>
        <translation>write what? Give NAME=VALUE</translation>
    </message>
    <message>
        <source>apply takes one profile file</source>
        <translation>apply takes one profile file</translation>
    </message>
    <message>
        <source>restart takes no arguments</source>
        <translation>restart takes no arguments</translation>
    </message>
    <message>
        <source>%1 depends on the model: give --model N, D, H, P or K</source>
        <translation>%1 depends on the model: give --model N, D, H, P or K</translation>
    </message>
    <message>
        <source>%1 has no %2</source>
        <translation>%1 has no %2</translation>
    </message>
    <message>
        <source>speed %1: no serial port can be set to it, so the module could not be reached again</source>
        <translation>speed %1: no serial port can be set to it, so the module could not be reached again</translation>
    </message>
    <message>
        <source>all depends on the model: give --model N, D, H, P or K</source>
        <translation>all depends on the model: give --model N, D, H, P or K</translation>
    </message>
    <message>
        <source>unknown parameter &quot;%1&quot;; known: %2, all</source>
        <translation>unknown parameter &quot;%1&quot;; known: %2, all</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no NAME=VALUE</source>
        <translation>&quot;%1&quot; is no NAME=VALUE</translation>
    </message>
    <message>
        <source>unknown parameter &quot;%1&quot;; written are %2</source>
        <translation>unknown parameter &quot;%1&quot;; written are %2</translation>
    </message>
    <message>
        <source>%1 given twice</source>
        <translation>%1 given twice</translation>
    </message>
    <message>
        <source>the profile sets nothing</source>
        <translation>the profile sets nothing</translation>
    </message>
    <message>
        <source>--fine: %1 has no 0.01 °C readings</source>
        <translation>--fine: %1 has no 0.01 °C readings</translation>
    </message>
    <message>
        <source>port %1 is named twice (also as %2)</source>
        <translation>port %1 is named twice (also as %2)</translation>
    </message>
    <message>
        <source> (not %1)</source>
        <translation> (not %1)</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>; restarted, now station %1 at %2</source>
        <translation>; restarted, now station %1 at %2</translation>
    </message>
    <message numerus="yes">
        <source>%n module(s): %1 ok, %2 failed</source>
        <translation>
            <numerusform>%n module: %1 ok, %2 failed</numerusform>
            <numerusform>%n modules: %1 ok, %2 failed</numerusform>
        </translation>
    </message>
    <message>
        <source>: station %1, %2, id %3, %4
</source>
        <translation>: station %1, %2, id %3, %4
</translation>
    </message>
    <message>
        <source>: station %1, %2: several modules answer at once (%3)
</source>
        <translation>: station %1, %2: several modules answer at once (%3)
</translation>
    </message>
    <message>
        <source>qtm830ctl: %1: station %2 at %3: several modules answer at once (%4); give each its own station
</source>
        <translation>qtm830ctl: %1: station %2 at %3: several modules answer at once (%4); give each its own station
</translation>
    </message>
    <message>
        <source>several modules answer at once (%1); give each its own station</source>
        <translation>several modules answer at once (%1); give each its own station</translation>
    </message>
    <message>
        <source>not written: %1</source>
        <translation>not written: %1</translation>
    </message>
    <message>
        <source>not verified: %1</source>
        <translation>not verified: %1</translation>
    </message>
    <message>
        <source>%1; it may have been written</source>
        <translation>%1; it may have been written</translation>
    </message>
    <message>
        <source>not read: %1</source>
        <translation>not read: %1</translation>
    </message>
    <message>
        <source>the module did not restart: it still answers at station %1, %2</source>
        <translation>the module did not restart: it still answers at station %1, %2</translation>
    </message>
    <message>
        <source>qtm830ctl: interrupted by signal %1; every port closed and set back
</source>
        <translation>qtm830ctl: interrupted by signal %1; every port closed and set back
</translation>
    </message>
    <message>
        <source>interrupted by signal %1</source>
        <translation>interrupted by signal %1</translation>
    </message>
    <message>
        <source>cannot write output: %1</source>
        <translation>cannot write output: %1</translation>
    </message>
    <message>
        <source>the path of port %1... is too long: %2 bytes, a name in it %3; a path has at most %4 bytes, a name in it %5</source>
        <translation>the path of port %1... is too long: %2 bytes, a name in it %3; a path has at most %4 bytes, a name in it %5</translation>
    </message>
    <message>
        <source>name a command: list, scan, read, write, apply, compare, trim, restart, watch or raw</source>
        <translation>name a command: list, scan, read, write, apply, compare, trim, restart, watch or raw</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;: list, scan, read, write, apply, compare, trim, restart, watch or raw</source>
        <translation>unknown command &quot;%1&quot;: list, scan, read, write, apply, compare, trim, restart, watch or raw</translation>
    </message>
    <message>
        <source>raw takes read ADDRESS [COUNT] or write ADDRESS VALUE...</source>
        <translation>raw takes read ADDRESS [COUNT] or write ADDRESS VALUE...</translation>
    </message>
    <message>
        <source>a register address is 0 to 65535 or 0x0000 to 0xFFFF, not &quot;%1&quot;</source>
        <translation>a register address is 0 to 65535 or 0x0000 to 0xFFFF, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>a read takes 1 to %1 registers, not &quot;%2&quot;</source>
        <translation>a read takes 1 to %1 registers, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>a write takes at most %1 registers</source>
        <translation>a write takes at most %1 registers</translation>
    </message>
    <message>
        <source>a register value is -32768 to 65535 or 0x0000 to 0xFFFF, not &quot;%1&quot;</source>
        <translation>a register value is -32768 to 65535 or 0x0000 to 0xFFFF, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>registers %1 to %2 run past the last register, 0xFFFF</source>
        <translation>registers %1 to %2 run past the last register, 0xFFFF</translation>
    </message>
    <message>
        <source>written</source>
        <translation>written</translation>
    </message>
    <message>
        <source>read</source>
        <translation>read</translation>
    </message>
    <message>
        <source>address          value    hex  signed</source>
        <translation>address          value    hex  signed</translation>
    </message>
    <message>
        <source>gap: %1</source>
        <translation>gap: %1</translation>
    </message>
    <message>
        <source>%1: %2 readings, %3 gaps</source>
        <translation>%1: %2 readings, %3 gaps</translation>
    </message>
    <message numerus="yes">
        <source>, port opened again %n time(s)</source>
        <translation>
            <numerusform>, port opened again %n time</numerusform>
            <numerusform>, port opened again %n times</numerusform>
        </translation>
    </message>
    <message>
        <source>min %1, max %2, mean %3 (%4 values)</source>
        <translation>min %1, max %2, mean %3 (%4 values)</translation>
    </message>
    <message>
        <source>--interval, --count and --duration belong to watch</source>
        <translation>--interval, --count and --duration belong to watch</translation>
    </message>
    <message>
        <source>--yes belongs to raw write</source>
        <translation>--yes belongs to raw write</translation>
    </message>
    <message>
        <source>raw write changes the module&apos;s registers as typed, unchecked: add --yes to send it</source>
        <translation>raw write changes the module&apos;s registers as typed, unchecked: add --yes to send it</translation>
    </message>
    <message>
        <source>watch takes no arguments</source>
        <translation>watch takes no arguments</translation>
    </message>
    <message>
        <source>watch needs the model: --model N, D, H, P or K</source>
        <translation>watch needs the model: --model N, D, H, P or K</translation>
    </message>
    <message>
        <source>choose one of --count and --duration</source>
        <translation>choose one of --count and --duration</translation>
    </message>
    <message>
        <source>--interval expects milliseconds from 1 to %1, not &quot;%2&quot;</source>
        <translation>--interval expects milliseconds from 1 to %1, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--interval %1 is shorter than %2 can carry: the shortest is %3 ms</source>
        <translation>--interval %1 is shorter than %2 can carry: the shortest is %3 ms</translation>
    </message>
    <message>
        <source>--count expects a number of readings from 1, not &quot;%1&quot;</source>
        <translation>--count expects a number of readings from 1, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--duration expects a time such as 90s, 10m, 2h or 1d, not &quot;%1&quot;</source>
        <translation>--duration expects a time such as 90s, 10m, 2h or 1d, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>qtm830ctl: %1: no module answers at %2
</source>
        <translation>qtm830ctl: %1: no module answers at %2
</translation>
    </message>
    <message>
        <source>%1: the station %2 would go to %3 modules of one bus, which would all answer at once; write each its own station</source>
        <translation>%1: the station %2 would go to %3 modules of one bus, which would all answer at once; write each its own station</translation>
    </message>
    <message>
        <source>%1: a module already answers at station %2; writing station %2 to the module at station %3 would make them collide</source>
        <translation>%1: a module already answers at station %2; writing station %2 to the module at station %3 would make them collide</translation>
    </message>
    <message>
        <source>%1: several modules answer station 0: address each by its own station</source>
        <translation>%1: several modules answer station 0: address each by its own station</translation>
    </message>
    <message>
        <source>--address found takes every station found: give it alone</source>
        <translation>--address found takes every station found: give it alone</translation>
    </message>
    <message>
        <source>%1 --model for %2 --address: give one --model for every station, or one after each --address</source>
        <translation>%1 --model for %2 --address: give one --model for every station, or one after each --address</translation>
    </message>
    <message>
        <source>%1 station %2: %3</source>
        <translation>%1 station %2: %3</translation>
    </message>
    <message>
        <source>a station from 0 to 247, a list of stations from 1 to 247 such as 1,7,20-24, or found</source>
        <translation>a station from 0 to 247, a list of stations from 1 to 247 such as 1,7,20-24, or found</translation>
    </message>
    <message>
        <source>watch and raw talk to one station: give --address one station</source>
        <translation>watch and raw talk to one station: give --address one station</translation>
    </message>
    <message>
        <source>--bus is for scan; other commands take --address found</source>
        <translation>--bus is for scan; other commands take --address found</translation>
    </message>
    <message>
        <source> station %1</source>
        <translation> station %1</translation>
    </message>
    <message>
        <source>the module holds station %1, which no request can address (1 to %2): not restarted</source>
        <translation>the module holds station %1, which no request can address (1 to %2): not restarted</translation>
    </message>
    <message>
        <source>%1 cannot be set to %2 (%3): the module would move to a line this port cannot follow</source>
        <translation>%1 cannot be set to %2 (%3): the module would move to a line this port cannot follow</translation>
    </message>
    <message>
        <source>name the port of the module with --port, or as an argument of its own</source>
        <translation>name the port of the module with --port, or as an argument of its own</translation>
    </message>
    <message>
        <source>no reply within %1 ms at %2; a slow module needs --timeout, an unknown one scan</source>
        <translation>no reply within %1 ms at %2; a slow module needs --timeout, an unknown one scan</translation>
    </message>
    <message>
        <source>not restarted: the port cannot be set to %1 (%2), the line the module would move to</source>
        <translation>not restarted: the port cannot be set to %1 (%2), the line the module would move to</translation>
    </message>
    <message>
        <source>Nothing was sent. &apos;qtm830ctl %1 --help&apos; shows its usage and options.
</source>
        <translation>Nothing was sent. &apos;qtm830ctl %1 --help&apos; shows its usage and options.
</translation>
    </message>
    <message>
        <source>Nothing was written. &apos;qtm830ctl %1 --help&apos; shows its usage and options.
</source>
        <translation>Nothing was written. &apos;qtm830ctl %1 --help&apos; shows its usage and options.
</translation>
    </message>
    <message>
        <source>help takes one command</source>
        <translation>help takes one command</translation>
    </message>
    <message>
        <source>  -p, --port PORT       the module&apos;s port: a device path (/dev/ttyUSB0), a
                        /dev/serial/by-id name or COMn, also as a plain
                        argument. Give it again, or a comma-separated list,
                        to work on several ports at once, side by side
</source>
        <translation>  -p, --port PORT       the module&apos;s port: a device path (/dev/ttyUSB0), a
                        /dev/serial/by-id name or COMn, also as a plain
                        argument. Give it again, or a comma-separated list,
                        to work on several ports at once, side by side
</translation>
    </message>
    <message>
        <source>  -p, --port PORT       a port to scan, the same as a PORT argument
</source>
        <translation>  -p, --port PORT       a port to scan, the same as a PORT argument
</translation>
    </message>
    <message>
        <source>  -a, --address N       the station to talk to, 0 to 247 (default 1). A module
                        answers station 0 as its own, whatever its address:
                        use 0 only with one module on the line. Several
                        modules on one bus: a list such as 1,7,20-24, each
                        station in turn, or found, every station a bus scan
                        of the port finds at the line settings given
</source>
        <translation>  -a, --address N       the station to talk to, 0 to 247 (default 1). A module
                        answers station 0 as its own, whatever its address:
                        use 0 only with one module on the line. Several
                        modules on one bus: a list such as 1,7,20-24, each
                        station in turn, or found, every station a bus scan
                        of the port finds at the line settings given
</translation>
    </message>
    <message>
        <source>  -a, --address N       the station to talk to, 0 to 247 (default 1)
</source>
        <translation>  -a, --address N       the station to talk to, 0 to 247 (default 1)
</translation>
    </message>
    <message>
        <source>  -m, --model M         QTM830 model: N, D, H, P or K. Needed for every
                        parameter whose register or scale depends on the
                        model, and for all
</source>
        <translation>  -m, --model M         QTM830 model: N, D, H, P or K. Needed for every
                        parameter whose register or scale depends on the
                        model, and for all
</translation>
    </message>
    <message>
        <source>  -m, --model M         QTM830 model: N, D, H, P or K (needed)
</source>
        <translation>  -m, --model M         QTM830 model: N, D, H, P or K (needed)
</translation>
    </message>
    <message>
        <source>  -b, --baud BITS       line speed (default 9600)
</source>
        <translation>  -b, --baud BITS       line speed (default 9600)
</translation>
    </message>
    <message>
        <source>  -b, --baud BITS       try this line speed only (default: every speed)
</source>
        <translation>  -b, --baud BITS       try this line speed only (default: every speed)
</translation>
    </message>
    <message>
        <source>      --parity P        none, odd or even (default none)
</source>
        <translation>      --parity P        none, odd or even (default none)
</translation>
    </message>
    <message>
        <source>      --stop N          stop bits, 1 or 2 (default 1)
</source>
        <translation>      --stop N          stop bits, 1 or 2 (default 1)
</translation>
    </message>
    <message>
        <source>      --fine            temperatures at 0.01 °C (N, D, H), as the window&apos;s
                        &quot;0.01度&quot;
</source>
        <translation>      --fine            temperatures at 0.01 °C (N, D, H), as the window&apos;s
                        &quot;0.01度&quot;
</translation>
    </message>
    <message>
        <source>      --timeout MS      response timeout for each request (default 500)
</source>
        <translation>      --timeout MS      response timeout for each request (default 500)
</translation>
    </message>
    <message>
        <source>      --timeout MS      the least time to wait at each line setting, and with
                        --bus at each station
</source>
        <translation>      --timeout MS      the least time to wait at each line setting, and with
                        --bus at each station
</translation>
    </message>
    <message>
        <source>      --timeout MS      each request waits for its reply until the next
                        reading is due, at most this long (default 500)
</source>
        <translation>      --timeout MS      each request waits for its reply until the next
                        reading is due, at most this long (default 500)
</translation>
    </message>
    <message>
        <source>      --retries N       requests sent again after no reply or a damaged reply
                        (default 2); an exception is never sent again
</source>
        <translation>      --retries N       requests sent again after no reply or a damaged reply
                        (default 2); an exception is never sent again
</translation>
    </message>
    <message>
        <source>      --retries N       a line setting answered late or damaged is asked
                        again, up to N times (default 2)
</source>
        <translation>      --retries N       a line setting answered late or damaged is asked
                        again, up to N times (default 2)
</translation>
    </message>
    <message>
        <source>  -v, --verbose         every frame sent and received, as the window&apos;s monitor
                        shows it, on standard error
</source>
        <translation>  -v, --verbose         every frame sent and received, as the window&apos;s monitor
                        shows it, on standard error
</translation>
    </message>
    <message>
        <source>  -v, --verbose         each line setting tried and each module found, on
                        standard error
</source>
        <translation>  -v, --verbose         each line setting tried and each module found, on
                        standard error
</translation>
    </message>
    <message>
        <source>      --json            results as one JSON document
</source>
        <translation>      --json            results as one JSON document
</translation>
    </message>
    <message>
        <source>      --csv             results as CSV, with a header row
</source>
        <translation>      --csv             results as CSV, with a header row
</translation>
    </message>
    <message>
        <source>      --csv             results as CSV, one row per parameter
</source>
        <translation>      --csv             results as CSV, one row per parameter
</translation>
    </message>
    <message>
        <source>      --json            one JSON object per reading, one a line
</source>
        <translation>      --json            one JSON object per reading, one a line
</translation>
    </message>
    <message>
        <source>      --csv             one CSV row per reading, after a header row
</source>
        <translation>      --csv             one CSV row per reading, after a header row
</translation>
    </message>
    <message>
        <source>      --no-restart      write and verify only, do not restart: the station and
                        line settings then wait for the next restart
</source>
        <translation>      --no-restart      write and verify only, do not restart: the station and
                        line settings then wait for the next restart
</translation>
    </message>
    <message>
        <source>      --bus             read stations 1 to 247 one by one wherever a module
                        answers, for several modules on one bus; scan does it
                        by itself where station 0 draws garbage, as several
                        modules answering at once do
</source>
        <translation>      --bus             read stations 1 to 247 one by one wherever a module
                        answers, for several modules on one bus; scan does it
                        by itself where station 0 draws garbage, as several
                        modules answering at once do
</translation>
    </message>
    <message>
        <source>      --interval MS     milliseconds between readings (default 1000); one
                        shorter than the line speed can carry is refused,
                        naming the shortest
</source>
        <translation>      --interval MS     milliseconds between readings (default 1000); one
                        shorter than the line speed can carry is refused,
                        naming the shortest
</translation>
    </message>
    <message>
        <source>      --count N         stop after N readings
</source>
        <translation>      --count N         stop after N readings
</translation>
    </message>
    <message>
        <source>      --duration TIME   stop after a time: 90s, 10m, 2h, 1d
</source>
        <translation>      --duration TIME   stop after a time: 90s, 10m, 2h, 1d
</translation>
    </message>
    <message>
        <source>      --yes             send a raw write
</source>
        <translation>      --yes             send a raw write
</translation>
    </message>
    <message>
        <source>      --lang zh|en      messages in Chinese or English, kept for the next run
                        of qtm830ctl and qtm830-config (default: Chinese);
                        help, --version and a usage error keep nothing
</source>
        <translation>      --lang zh|en      messages in Chinese or English, kept for the next run
                        of qtm830ctl and qtm830-config (default: Chinese);
                        help, --version and a usage error keep nothing
</translation>
    </message>
    <message>
        <source>  -h, --help            this help; after a command, that command&apos;s own
</source>
        <translation>  -h, --help            this help; after a command, that command&apos;s own
</translation>
    </message>
    <message>
        <source>      --version         the program&apos;s version
</source>
        <translation>      --version         the program&apos;s version
</translation>
    </message>
    <message>
        <source>  list                  the serial ports, numbered as the window numbers them
</source>
        <translation>  list                  the serial ports, numbered as the window numbers them
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl list [OPTIONS]

Lists the serial ports, numbered COM1, COM2, ... as the window numbers
them, each with its device, its /dev/serial/by-id names and, when it
cannot be opened, why not.
</source>
        <translation>Usage: qtm830ctl list [OPTIONS]

Lists the serial ports, numbered COM1, COM2, ... as the window numbers
them, each with its device, its /dev/serial/by-id names and, when it
cannot be opened, why not.
</translation>
    </message>
    <message>
        <source>  scan [PORT...]        look for modules on the ports at every line setting
  scan --bus [PORT...]  read stations 1 to 247 one by one, for several
                        modules on one bus
</source>
        <translation>  scan [PORT...]        look for modules on the ports at every line setting
  scan --bus [PORT...]  read stations 1 to 247 one by one, for several
                        modules on one bus
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl scan [--bus] [PORT...] [OPTIONS]

Looks for modules on the ports named (every port when none is named)
at every line setting, as the window&apos;s finder does, and prints each
module found: its station, line settings, hardware ID and model. The
exit status is 1 when a port named holds no module, or, with no port
named, when no module is found anywhere.
</source>
        <translation>Usage: qtm830ctl scan [--bus] [PORT...] [OPTIONS]

Looks for modules on the ports named (every port when none is named)
at every line setting, as the window&apos;s finder does, and prints each
module found: its station, line settings, hardware ID and model. The
exit status is 1 when a port named holds no module, or, with no port
named, when no module is found anywhere.
</translation>
    </message>
    <message>
        <source>  read NAME...|all      read parameters, or every parameter the model has
</source>
        <translation>  read NAME...|all      read parameters, or every parameter the model has
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl read NAME...|all [PORT...] [OPTIONS]

Reads parameters, or every parameter the model has (all), from the
module on each port, and prints them as the window shows them:
temperatures in °C, Error (错误) for a broken sensor, list entries by
their text; --json adds each raw register. Reads of adjacent
registers are joined into one request.

Parameters:
%1</source>
        <translation>Usage: qtm830ctl read NAME...|all [PORT...] [OPTIONS]

Reads parameters, or every parameter the model has (all), from the
module on each port, and prints them as the window shows them:
temperatures in °C, Error (错误) for a broken sensor, list entries by
their text; --json adds each raw register. Reads of adjacent
registers are joined into one request.

Parameters:
%1</translation>
    </message>
    <message>
        <source>  write NAME=VALUE...   write parameters, then read each back and compare
</source>
        <translation>  write NAME=VALUE...   write parameters, then read each back and compare
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl write NAME=VALUE... [PORT...] [OPTIONS]

Writes parameters to the module on each port, then reads each back and
compares. Values are typed as into the window: offset1=0.25, speed=19200,
stop=1.0 (or 1, 1.5, 2), parity=EVEN (or e), sensor=PT100. A value that
cannot be sent is refused, naming the parameter and what it takes, before
anything is sent; so is a station written to several modules of one port,
or to a station where a module already answers. The station and line
settings take effect when the module restarts (&apos;qtm830ctl restart&apos;).

Parameters:
%1</source>
        <translation>Usage: qtm830ctl write NAME=VALUE... [PORT...] [OPTIONS]

Writes parameters to the module on each port, then reads each back and
compares. Values are typed as into the window: offset1=0.25, speed=19200,
stop=1.0 (or 1, 1.5, 2), parity=EVEN (or e), sensor=PT100. A value that
cannot be sent is refused, naming the parameter and what it takes, before
anything is sent; so is a station written to several modules of one port,
or to a station where a module already answers. The station and line
settings take effect when the module restarts (&apos;qtm830ctl restart&apos;).

Parameters:
%1</translation>
    </message>
    <message>
        <source>  apply PROFILE         write a profile&apos;s settings and check them; restart the
                        module when its station or line settings change
</source>
        <translation>  apply PROFILE         write a profile&apos;s settings and check them; restart the
                        module when its station or line settings change
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl apply PROFILE [PORT...] [OPTIONS]

Writes a profile&apos;s settings to the module on each port, reads each back and
compares. When the station or line settings change, restarts the module
(55AA to 0025), finds it at its new settings and checks every setting again
there. A profile is a text file with one section and NAME = VALUE lines:
  # comment lines start with # or ;
  [module]
  model = QTM830N
  station = 5
  speed = 19200
  offset1 = 0.25
  b1 = 3950
Names as below, each at most once; model is optional with --model. The
window saves and loads the same files. A profile with an unknown name or a
bad value is refused, naming its line, before anything is sent; so is one
that writes the station to several modules of one port, or to a station
where a module already answers, and one that moves the module to a line
its port cannot be set to.

Parameters:
%1</source>
        <translation>Usage: qtm830ctl apply PROFILE [PORT...] [OPTIONS]

Writes a profile&apos;s settings to the module on each port, reads each back and
compares. When the station or line settings change, restarts the module
(55AA to 0025), finds it at its new settings and checks every setting again
there. A profile is a text file with one section and NAME = VALUE lines:
  # comment lines start with # or ;
  [module]
  model = QTM830N
  station = 5
  speed = 19200
  offset1 = 0.25
  b1 = 3950
Names as below, each at most once; model is optional with --model. The
window saves and loads the same files. A profile with an unknown name or a
bad value is refused, naming its line, before anything is sent; so is one
that writes the station to several modules of one port, or to a station
where a module already answers, and one that moves the module to a line
its port cannot be set to.

Parameters:
%1</translation>
    </message>
    <message>
        <source>  restart               restart the module and find it again at its settings
</source>
        <translation>  restart               restart the module and find it again at its settings
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl restart [PORT...] [OPTIONS]

Restarts the module on each port (55AA to 0025) and finds it again at
the station and line settings it has stored. A module is not
restarted onto a line its port cannot be set to.
</source>
        <translation>Usage: qtm830ctl restart [PORT...] [OPTIONS]

Restarts the module on each port (55AA to 0025) and finds it again at
the station and line settings it has stored. A module is not
restarted onto a line its port cannot be set to.
</translation>
    </message>
    <message>
        <source>  watch                 read and print the temperatures at every interval
</source>
        <translation>  watch                 read and print the temperatures at every interval
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl watch [PORT...] --model M [OPTIONS]

Reads CH1, CH2 and the module temperature (N, K) again and again and prints
one timestamped record per reading, until --count or --duration is reached
or the program is stopped (Ctrl+C, SIGTERM); then a summary on standard
error (readings, gaps, minimum, maximum and mean of each channel) and exit
status 0. Several ports are watched side by side, one timeline each. A
reading not answered is a gap, never a zero; a port that goes away is
opened again every few seconds and the timeline goes on. Each record is
written out at once.
</source>
        <translation>Usage: qtm830ctl watch [PORT...] --model M [OPTIONS]

Reads CH1, CH2 and the module temperature (N, K) again and again and prints
one timestamped record per reading, until --count or --duration is reached
or the program is stopped (Ctrl+C, SIGTERM); then a summary on standard
error (readings, gaps, minimum, maximum and mean of each channel) and exit
status 0. Several ports are watched side by side, one timeline each. A
reading not answered is a gap, never a zero; a port that goes away is
opened again every few seconds and the timeline goes on. Each record is
written out at once.
</translation>
    </message>
    <message>
        <source>  raw read|write ...    read or write holding registers as typed, unchecked
</source>
        <translation>  raw read|write ...    read or write holding registers as typed, unchecked
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl raw read ADDRESS [COUNT] [PORT...] [OPTIONS]
       qtm830ctl raw write ADDRESS VALUE... [PORT...] --yes [OPTIONS]

raw read reads COUNT holding registers (default 1, at most 125) from
ADDRESS with function 03. raw write writes one register (function 06)
or several in a row (function 10), as typed, unchecked: it needs --yes.
Addresses in decimal or 0x hexadecimal; values 0 to 65535, -32768 to -1
or 0x0000 to 0xFFFF. Registers are printed in decimal, hexadecimal and
signed; an exception the module answers is printed with its meaning.
</source>
        <translation>Usage: qtm830ctl raw read ADDRESS [COUNT] [PORT...] [OPTIONS]
       qtm830ctl raw write ADDRESS VALUE... [PORT...] --yes [OPTIONS]

raw read reads COUNT holding registers (default 1, at most 125) from
ADDRESS with function 03. raw write writes one register (function 06)
or several in a row (function 10), as typed, unchecked: it needs --yes.
Addresses in decimal or 0x hexadecimal; values 0 to 65535, -32768 to -1
or 0x0000 to 0xFFFF. Registers are printed in decimal, hexadecimal and
signed; an exception the module answers is printed with its meaning.
</translation>
    </message>
    <message>
        <source>  help [COMMAND]        this help, or a command&apos;s own
</source>
        <translation>  help [COMMAND]        this help, or a command&apos;s own
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl help [COMMAND]

Shows every command and the common options, or COMMAND&apos;s usage,
options and examples, as &apos;qtm830ctl COMMAND --help&apos; does.
</source>
        <translation>Usage: qtm830ctl help [COMMAND]

Shows every command and the common options, or COMMAND&apos;s usage,
options and examples, as &apos;qtm830ctl COMMAND --help&apos; does.
</translation>
    </message>
    <message>
        <source>  all            every parameter the model has
</source>
        <translation>  all            every parameter the model has
</translation>
    </message>
    <message>
        <source>Options:
</source>
        <translation>Options:
</translation>
    </message>
    <message>
        <source>Examples:
</source>
        <translation>Examples:
</translation>
    </message>
    <message>
        <source>
--lang zh|en chooses the language, as for every command; &apos;qtm830ctl --help&apos;
lists every command.
</source>
        <translation>
--lang zh|en chooses the language, as for every command; &apos;qtm830ctl --help&apos;
lists every command.
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl COMMAND [ARGUMENTS] [OPTIONS]

Reads and writes QTM830 temperature modules over Modbus RTU from a script,
with the registers, scales and refusals of the window qtm830-config.

Commands:
%1&apos;qtm830ctl COMMAND --help&apos; shows a command&apos;s usage, its options and examples.

Common options (each command&apos;s help names those it takes):
%2scan takes --timeout too, the least it waits at each line setting, and
--retries, how often a setting answered late or damaged is asked again.
Ports given by path are numbered COM1, COM2, ... in the order given, the
same on every run.

Parameters (read, write, apply):
%3
Output: results on standard output, one line per module in the order of the
ports (--json: one document; --csv: one row per parameter); messages and the
summary on standard error.

Exit status: 0 when every module did what was asked; 1 when a module failed
(no reply, an exception, a value that read back differently, a port that did
not open); 2 for a usage or profile error, with nothing sent; 130 or 143 when
stopped by SIGINT or SIGTERM (watch then ends with 0).

Examples:
  qtm830ctl list
  qtm830ctl scan /dev/ttyUSB0
  qtm830ctl read all /dev/ttyUSB0 -m N --json
  qtm830ctl write offset1=0.25 --port /dev/ttyUSB0 -m N
  qtm830ctl read --help
</source>
        <translation>Usage: qtm830ctl COMMAND [ARGUMENTS] [OPTIONS]

Reads and writes QTM830 temperature modules over Modbus RTU from a script,
with the registers, scales and refusals of the window qtm830-config.

Commands:
%1&apos;qtm830ctl COMMAND --help&apos; shows a command&apos;s usage, its options and examples.

Common options (each command&apos;s help names those it takes):
%2scan takes --timeout too, the least it waits at each line setting, and
--retries, how often a setting answered late or damaged is asked again.
Ports given by path are numbered COM1, COM2, ... in the order given, the
same on every run.

Parameters (read, write, apply):
%3
Output: results on standard output, one line per module in the order of the
ports (--json: one document; --csv: one row per parameter); messages and the
summary on standard error.

Exit status: 0 when every module did what was asked; 1 when a module failed
(no reply, an exception, a value that read back differently, a port that did
not open); 2 for a usage or profile error, with nothing sent; 130 or 143 when
stopped by SIGINT or SIGTERM (watch then ends with 0).

Examples:
  qtm830ctl list
  qtm830ctl scan /dev/ttyUSB0
  qtm830ctl read all /dev/ttyUSB0 -m N --json
  qtm830ctl write offset1=0.25 --port /dev/ttyUSB0 -m N
  qtm830ctl read --help
</translation>
    </message>
    <message>
        <source>--only-different is for apply</source>
        <translation>--only-different is for apply</translation>
    </message>
    <message>
        <source>compare takes one profile file</source>
        <translation>compare takes one profile file</translation>
    </message>
    <message>
        <source>compare takes stations by number, not found</source>
        <translation>compare takes stations by number, not found</translation>
    </message>
    <message>
        <source>      --only-different  read the module first and write only the settings it
                        does not hold already
</source>
        <translation>      --only-different  read the module first and write only the settings it
                        does not hold already
</translation>
    </message>
    <message>
        <source>  compare PROFILE       compare a profile with what the module holds, field by field
</source>
        <translation>  compare PROFILE       compare a profile with what the module holds, field by field
</translation>
    </message>
    <message>
        <source>%1: compare depends on the model: name it in a line model = N, D, H, P or K, or give --model</source>
        <translation>%1: compare depends on the model: name it in a line model = N, D, H, P or K, or give --model</translation>
    </message>
    <message>
        <source>differs</source>
        <translation>differs</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>failed: %1</translation>
    </message>
    <message>
        <source>not compared: %1</source>
        <translation>not compared: %1</translation>
    </message>
    <message numerus="yes">
        <source>holds the profile (%n setting(s))</source>
        <translation>
            <numerusform>holds the profile (%n setting)</numerusform>
            <numerusform>holds the profile (%n settings)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>differs in %1 of %n setting(s)</source>
        <translation>
            <numerusform>differs in %1 of %n setting</numerusform>
            <numerusform>differs in %1 of %n settings</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n module(s) hold the profile</source>
        <translation>
            <numerusform>%1 of %n module holds the profile</numerusform>
            <numerusform>%1 of %n modules hold the profile</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n setting(s) to write</source>
        <translation>
            <numerusform>%1 of %n setting to write</numerusform>
            <numerusform>%1 of %n settings to write</numerusform>
        </translation>
    </message>
    <message>
        <source>Usage: qtm830ctl compare PROFILE [PORT...] [OPTIONS]

Reads every parameter the profile&apos;s model has from the module on each port
and prints each beside the profile&apos;s value, marking those that differ. Values
are compared as the registers they stand for, in the field&apos;s own steps, so
0.50 and 0.5 are the same. Nothing is written; apply can write only what
differs (&apos;qtm830ctl apply --help&apos;). The exit status is 0 when every module
holds the profile, 1 when one differs or cannot be read, and 2 for a profile
that cannot be used: damaged, or for another model than --model or the
module.

Parameters:
%1</source>
        <translation>Usage: qtm830ctl compare PROFILE [PORT...] [OPTIONS]

Reads every parameter the profile&apos;s model has from the module on each port
and prints each beside the profile&apos;s value, marking those that differ. Values
are compared as the registers they stand for, in the field&apos;s own steps, so
0.50 and 0.5 are the same. Nothing is written; apply can write only what
differs (&apos;qtm830ctl apply --help&apos;). The exit status is 0 when every module
holds the profile, 1 when one differs or cannot be read, and 2 for a profile
that cannot be used: damaged, or for another model than --model or the
module.

Parameters:
%1</translation>
    </message>
    <message>
        <source>--%1 needs a value</source>
        <translation>--%1 needs a value</translation>
    </message>
    <message>
        <source>--%1 expects the reference temperature in °C, not &quot;%2&quot;</source>
        <translation>--%1 expects the reference temperature in °C, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--samples expects a number from %1 to %2, not &quot;%3&quot;</source>
        <translation>--samples expects a number from %1 to %2, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl trim --ch1 REF [--ch2 REF] [PORT] --model M [OPTIONS]

Trims the offsets of CH1, CH2 or both against a reference thermometer whose
sensor sits with the module&apos;s. Reads the offsets, takes N readings (at
0.01 °C where the model has it) and their mean, standard deviation and
drift; refuses, writing nothing, while a reading drifts more than 0.05 °C
across them or scatters more than 0.05 °C; writes old offset + reference -
mean where the offset&apos;s range takes it, reads it back and takes N readings
again. Prints as found and as left side by side. The exit status is 0 when
every channel as left lies within its offset&apos;s step of its reference, 1
when not or when the trim stopped (the record then says what was written),
2 for bad input, with nothing sent.

Options:
      --ch1 REF         CH1&apos;s reference reading, °C
      --ch2 REF         CH2&apos;s reference reading, °C
      --samples N       readings as found and as left (default 10)
      --interval MS     milliseconds between readings (default 1000)
  -p, --port PORT       the module&apos;s port
  -a, --address N       the station to talk to (default 1)
  -m, --model M         QTM830 model: N, D, H, P or K (needed)
  -b, --baud BITS, --parity P, --stop N, --timeout MS, --retries N, -v
      --json, --csv     the record as JSON, or CSV with one row per channel

Examples:
  qtm830ctl trim --ch1 25.00 --ch2 25.00 /dev/ttyUSB0 -m N
  qtm830ctl trim --ch1 99.95 --samples 20 --interval 2000 /dev/ttyUSB0 -m P --json
</source>
        <translation>Usage: qtm830ctl trim --ch1 REF [--ch2 REF] [PORT] --model M [OPTIONS]

Trims the offsets of CH1, CH2 or both against a reference thermometer whose
sensor sits with the module&apos;s. Reads the offsets, takes N readings (at
0.01 °C where the model has it) and their mean, standard deviation and
drift; refuses, writing nothing, while a reading drifts more than 0.05 °C
across them or scatters more than 0.05 °C; writes old offset + reference -
mean where the offset&apos;s range takes it, reads it back and takes N readings
again. Prints as found and as left side by side. The exit status is 0 when
every channel as left lies within its offset&apos;s step of its reference, 1
when not or when the trim stopped (the record then says what was written),
2 for bad input, with nothing sent.

Options:
      --ch1 REF         CH1&apos;s reference reading, °C
      --ch2 REF         CH2&apos;s reference reading, °C
      --samples N       readings as found and as left (default 10)
      --interval MS     milliseconds between readings (default 1000)
  -p, --port PORT       the module&apos;s port
  -a, --address N       the station to talk to (default 1)
  -m, --model M         QTM830 model: N, D, H, P or K (needed)
  -b, --baud BITS, --parity P, --stop N, --timeout MS, --retries N, -v
      --json, --csv     the record as JSON, or CSV with one row per channel

Examples:
  qtm830ctl trim --ch1 25.00 --ch2 25.00 /dev/ttyUSB0 -m N
  qtm830ctl trim --ch1 99.95 --samples 20 --interval 2000 /dev/ttyUSB0 -m P --json
</translation>
    </message>
    <message>
        <source>%1 °C (sd %2, drift %3, %4 readings)</source>
        <translation>%1 °C (sd %2, drift %3, %4 readings)</translation>
    </message>
    <message>
        <source>trimmed, within %1 °C of each reference</source>
        <translation>trimmed, within %1 °C of each reference</translation>
    </message>
    <message>
        <source>trimmed, but not within %1 °C of each reference</source>
        <translation>trimmed, but not within %1 °C of each reference</translation>
    </message>
    <message>
        <source>not trimmed: %1</source>
        <translation>not trimmed: %1</translation>
    </message>
    <message>
        <source>stopped: %1</source>
        <translation>stopped: %1</translation>
    </message>
    <message>
        <source>cancelled: %1</source>
        <translation>cancelled: %1</translation>
    </message>
    <message>
        <source>%1 station %2 %3: %4
</source>
        <translation>%1 station %2 %3: %4
</translation>
    </message>
    <message>
        <source>reference %1 °C</source>
        <translation>reference %1 °C</translation>
    </message>
    <message>
        <source>; as found %1, error %2</source>
        <translation>; as found %1, error %2</translation>
    </message>
    <message>
        <source>; offset %1</source>
        <translation>; offset %1</translation>
    </message>
    <message>
        <source>; as left %1, error %2</source>
        <translation>; as left %1, error %2</translation>
    </message>
    <message>
        <source>trim needs the model: --model N, D, H, P or K</source>
        <translation>trim needs the model: --model N, D, H, P or K</translation>
    </message>
    <message>
        <source>trim works on one port at a time</source>
        <translation>trim works on one port at a time</translation>
    </message>
    <message>
        <source>trim takes --samples, not --count or --duration</source>
        <translation>trim takes --samples, not --count or --duration</translation>
    </message>
    <message>
        <source>as left %1/%2: %3</source>
        <translation>as left %1/%2: %3</translation>
    </message>
    <message>
        <source>as found %1/%2: %3</source>
        <translation>as found %1/%2: %3</translation>
    </message>
    <message>
        <source>the module was written before the trim stopped: see each channel&apos;s offset above</source>
        <translation>the module was written before the trim stopped: see each channel&apos;s offset above</translation>
    </message>
    <message>
        <source>  trim --ch1 REF ...    trim the offsets against a reference thermometer
</source>
        <translation>  trim --ch1 REF ...    trim the offsets against a reference thermometer
</translation>
    </message>
</context>
<context>
    <name>requests</name>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>多余字节</source>
        <translation>extra bytes</translation>
    </message>
    <message>
        <source>噪声</source>
        <translation>noise</translation>
    </message>
    <message>
        <source>无应答帧外数据</source>
        <translation>data outside any reply</translation>
    </message>
</context>
<context>
    <name>serial</name>
    <message>
        <source>已打开</source>
        <translation>open</translation>
    </message>
    <message>
        <source>串口不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>串口被其他程序占用</source>
        <translation>the port is in use</translation>
    </message>
    <message>
        <source>没有权限 (Linux: 请将用户加入 dialout 组后重新登录)</source>
        <translation>no permission to open the port (Linux: add the user to the dialout group, then log in again)</translation>
    </message>
    <message>
        <source>无法打开串口</source>
        <translation>the port cannot be opened</translation>
    </message>
    <message>
        <source>串口已打开</source>
        <translation>the port is already open</translation>
    </message>
    <message>
        <source>串口不支持波特率 %1</source>
        <translation>the port does not support %1 baud</translation>
    </message>
    <message>
        <source>串口不接受该设置</source>
        <translation>the port refuses this setting</translation>
    </message>
    <message>
        <source>串口不能带校验位</source>
        <translation>the port cannot send a parity bit</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>the port is not open</translation>
    </message>
    <message>
        <source>找不到主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>主机拒绝连接</source>
        <translation>the host refused the connection</translation>
    </message>
    <message>
        <source>主机在连接超时内无应答</source>
        <translation>the host did not answer in time to connect</translation>
    </message>
    <message>
        <source>网络连接已断开</source>
        <translation>the network connection was dropped</translation>
    </message>
    <message>
        <source>网络故障</source>
        <translation>network failure</translation>
    </message>
</context>
<context>
    <name>trend</name>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>缺口</source>
        <translation>Gap</translation>
    </message>
    <message>
        <source>线路繁忙</source>
        <translation>line busy</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>逾期未读</source>
        <translation>overdue (the reading before was still out)</translation>
    </message>
</context>
<context>
    <name>trim</name>
    <message>
        <source>%1 新偏移值 %2：%3</source>
        <translation>%1 new offset %2: %3</translation>
    </message>
    <message>
        <source>%1 读数不稳定：%2 个读数间漂移 %3 °C，超过 %4 °C；请待温度稳定后再校准</source>
        <translation>%1 reading not stable: it drifted %3 °C across %2 readings, more than %4 °C; trim once the temperature has settled</translation>
    </message>
    <message>
        <source>%1 读数不稳定：标准差 %2 °C，超过 %3 °C；请待温度稳定后再校准</source>
        <translation>%1 reading not stable: a standard deviation of %2 °C, more than %3 °C; trim once the temperature has settled</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>偏移值未能写入并校验：%1</source>
        <translation>The offsets were not written and verified: %1</translation>
    </message>
    <message>
        <source>写入失败，模块可能已接受</source>
        <translation>write failed; the module may have taken it</translation>
    </message>
    <message>
        <source>参考温度不是数</source>
        <translation>the reference temperature is not a number</translation>
    </message>
    <message>
        <source>已写入并校验</source>
        <translation>written and verified</translation>
    </message>
    <message>
        <source>已写入，未能读回</source>
        <translation>written, not read back</translation>
    </message>
    <message>
        <source>已写入，读回不一致</source>
        <translation>written, read back different</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>未给出参考温度</source>
        <translation>no reference temperature given</translation>
    </message>
    <message>
        <source>未能读取 %1：%2</source>
        <translation>could not read %1: %2</translation>
    </message>
    <message>
        <source>未选择型号</source>
        <translation>no model chosen</translation>
    </message>
    <message>
        <source>第 %1 个读数失败：%2</source>
        <translation>reading %1 failed: %2</translation>
    </message>
    <message>
        <source>读数次数须在 %1 到 %2 之间</source>
        <translation>the number of readings must lie between %1 and %2</translation>
    </message>
    <message>
        <source>读数间隔不能为负</source>
        <translation>the interval between readings cannot be negative</translation>
    </message>
</context>
</TS>
