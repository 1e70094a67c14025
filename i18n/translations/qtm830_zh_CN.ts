<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Monitor</name>
    <message>
        <source>无法保存 %1: %2</source>
        <translation>无法保存 %1: %2</translation>
    </message>
    <message>
        <source>监视内容已保存到 %1</source>
        <translation>监视内容已保存到 %1</translation>
    </message>
    <message>
        <source>会话日志: %1</source>
        <translation>会话日志: %1</translation>
    </message>
    <message>
        <source>会话日志已停止</source>
        <translation>会话日志已停止</translation>
    </message>
    <message>
        <source>会话日志: 请先选择文件</source>
        <translation>会话日志: 请先选择文件</translation>
    </message>
    <message>
        <source>会话日志无法写入 %1: %2, 已停止记录</source>
        <translation>会话日志无法写入 %1: %2, 已停止记录</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>已达 %1 MB 上限</source>
        <translation>已达 %1 MB 上限</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>另存为…</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>时间戳</translation>
    </message>
    <message>
        <source>会话日志</source>
        <translation>会话日志</translation>
    </message>
    <message>
        <source>会话日志文件…</source>
        <translation>会话日志文件…</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>文本文件 (*.txt);;所有文件 (*)</translation>
    </message>
    <message>
        <source>会话日志文件</source>
        <translation>会话日志文件</translation>
    </message>
    <message>
        <source>日志文件 (*.log *.txt);;所有文件 (*)</source>
        <translation>日志文件 (*.log *.txt);;所有文件 (*)</translation>
    </message>
    <message>
        <source>会话日志 (已停止)</source>
        <translation>会话日志 (已停止)</translation>
    </message>
    <message>
        <source>显示无效数据</source>
        <translation>显示无效数据</translation>
    </message>
</context>
<context>
    <name>NetworkPortDialog</name>
    <message>
        <source>添加网络端口</source>
        <translation>添加网络端口</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>类型:</translation>
    </message>
    <message>
        <source>主机:</source>
        <translation>主机:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>端口:</translation>
    </message>
    <message>
        <source>已保存的网络端口列表无法读取, 未采用</source>
        <translation>已保存的网络端口列表无法读取, 未采用</translation>
    </message>
    <message>
        <source>长于 %1 个字符</source>
        <translation>长于 %1 个字符</translation>
    </message>
    <message>
        <source>重复</source>
        <translation>重复</translation>
    </message>
    <message>
        <source>已保存的网络端口 &quot;%1&quot; 未采用: %2</source>
        <translation>已保存的网络端口 &quot;%1&quot; 未采用: %2</translation>
    </message>
    <message>
        <source>已保存的网络端口多于 %1 项, 其余 %2 项未采用</source>
        <translation>已保存的网络端口多于 %1 项, 其余 %2 项未采用</translation>
    </message>
    <message>
        <source>已在远端设定</source>
        <translation>已在远端设定</translation>
    </message>
    <message>
        <source>网关的线路设置, 本软件不改变</source>
        <translation>网关的线路设置, 本软件不改变</translation>
    </message>
    <message>
        <source>设备服务器的线路设置, 本软件不改变</source>
        <translation>设备服务器的线路设置, 本软件不改变</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>波特率、校验和停止位是设备服务器的: 主窗口中请选择与之相同的</source>
        <translation>波特率、校验和停止位是设备服务器的: 主窗口中请选择与之相同的</translation>
    </message>
    <message>
        <source>波特率、校验和停止位由本软件在远端设定</source>
        <translation>波特率、校验和停止位由本软件在远端设定</translation>
    </message>
    <message>
        <source>波特率、校验和停止位是网关的: 主窗口中请选择与之相同的</source>
        <translation>波特率、校验和停止位是网关的: 主窗口中请选择与之相同的</translation>
    </message>
    <message>
        <source>将添加: %1</source>
        <translation>将添加: %1</translation>
    </message>
    <message>
        <source>添加网络端口…</source>
        <translation>添加网络端口…</translation>
    </message>
    <message>
        <source>%1 (另有 %2 项未采用)</source>
        <translation>%1 (另有 %2 项未采用)</translation>
    </message>
    <message>
        <source>最多保存 %1 个网络端口, %2 未添加</source>
        <translation>最多保存 %1 个网络端口, %2 未添加</translation>
    </message>
</context>
<context>
    <name>detect</name>
    <message>
        <source>无校验</source>
        <translation>无校验</translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>找到模块</source>
        <translation>找到模块</translation>
    </message>
    <message>
        <source>未找到模块</source>
        <translation>未找到模块</translation>
    </message>
    <message>
        <source>多个模块在同一站应答</source>
        <translation>多个模块在同一站应答</translation>
    </message>
    <message>
        <source>本程序正在使用, 未搜索</source>
        <translation>本程序正在使用, 未搜索</translation>
    </message>
    <message>
        <source>搜索中设备断开</source>
        <translation>搜索中设备断开</translation>
    </message>
    <message>
        <source>搜索中网络连接已断开</source>
        <translation>搜索中网络连接已断开</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>%1 共 %2 项未试 (%3)</source>
        <translation>%1 共 %2 项未试 (%3)</translation>
    </message>
    <message>
        <source>探测: %1 (%2)</source>
        <translation>探测: %1 (%2)</translation>
    </message>
    <message>
        <source>探测: 站地址 %1 无效</source>
        <translation>探测: 站地址 %1 无效</translation>
    </message>
    <message>
        <source>站 %1 确认: %2</source>
        <translation>站 %1 确认: %2</translation>
    </message>
    <message>
        <source>站 %1 站地址: %2</source>
        <translation>站 %1 站地址: %2</translation>
    </message>
    <message>
        <source>在站 %1 应答; 重启后为站 %2</source>
        <translation>在站 %1 应答; 重启后为站 %2</translation>
    </message>
    <message>
        <source>探测: %1 字节迟到 %2 ms, 再试</source>
        <translation>探测: %1 字节迟到 %2 ms, 再试</translation>
    </message>
    <message>
        <source>站 %1 未生效, 查找模块应答的站</source>
        <translation>站 %1 未生效, 查找模块应答的站</translation>
    </message>
    <message>
        <source>模块只在站 00 应答</source>
        <translation>模块只在站 00 应答</translation>
    </message>
    <message>
        <source>站 %1 / %2</source>
        <translation>站 %1 / %2</translation>
    </message>
    <message>
        <source>站 %1: %2 (%3)</source>
        <translation>站 %1: %2 (%3)</translation>
    </message>
    <message>
        <source>站 %1 的请求后 %2 ms 收到迟到的字节, 再问站 %3</source>
        <translation>站 %1 的请求后 %2 ms 收到迟到的字节, 再问站 %3</translation>
    </message>
    <message>
        <source>站 %1 应答迟到 (%2 ms), 此后每站等 %3 ms</source>
        <translation>站 %1 应答迟到 (%2 ms), 此后每站等 %3 ms</translation>
    </message>
    <message>
        <source>%1 次应答都校验失败</source>
        <translation>%1 次应答都校验失败</translation>
    </message>
    <message>
        <source>应答有 %1 字节, 一帧只有 %2 字节</source>
        <translation>应答有 %1 字节, 一帧只有 %2 字节</translation>
    </message>
    <message>
        <source>%1, 未搜索</source>
        <translation>%1, 未搜索</translation>
    </message>
    <message>
        <source>共 %1 项未试 (%2)</source>
        <translation>共 %1 项未试 (%2)</translation>
    </message>
    <message>
        <source>%1%2 或 %3</source>
        <translation>%1%2 或 %3</translation>
    </message>
    <message>
        <source>模块应答像 %1, 而不是 %2</source>
        <translation>模块应答像 %1, 而不是 %2</translation>
    </message>
</context>
<context>
    <name>frmCompare</name>
    <message>
        <source>对比参数</source>
        <translation>对比参数</translation>
    </message>
    <message>
        <source>重新读取</source>
        <translation>重新读取</translation>
    </message>
    <message>
        <source>写入勾选项</source>
        <translation>写入勾选项</translation>
    </message>
    <message>
        <source>保存模块参数…</source>
        <translation>保存模块参数…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>参数</translation>
    </message>
    <message>
        <source>参数文件</source>
        <translation>参数文件</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>模块</translation>
    </message>
    <message>
        <source>不同</source>
        <translation>不同</translation>
    </message>
    <message>
        <source>写入结果</source>
        <translation>写入结果</translation>
    </message>
    <message>
        <source>窗口已关闭</source>
        <translation>窗口已关闭</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>参数文件: %1</source>
        <translation>参数文件: %1</translation>
    </message>
    <message>
        <source>模块与参数文件相同</source>
        <translation>模块与参数文件相同</translation>
    </message>
    <message>
        <source>%1 项不同, 已勾选可写入的项</source>
        <translation>%1 项不同, 已勾选可写入的项</translation>
    </message>
    <message>
        <source>写入完成, 每项已读回核对</source>
        <translation>写入完成, 每项已读回核对</translation>
    </message>
    <message>
        <source>写入未全部完成</source>
        <translation>写入未全部完成</translation>
    </message>
    <message>
        <source>%1 项仍不同</source>
        <translation>%1 项仍不同</translation>
    </message>
    <message>
        <source>读取失败: %1</source>
        <translation>读取失败: %1</translation>
    </message>
    <message>
        <source>正在读取模块参数…</source>
        <translation>正在读取模块参数…</translation>
    </message>
    <message>
        <source>等待写入</source>
        <translation>等待写入</translation>
    </message>
    <message>
        <source>已写入并核对</source>
        <translation>已写入并核对</translation>
    </message>
    <message>
        <source>已写入, 未核对: %1</source>
        <translation>已写入, 未核对: %1</translation>
    </message>
    <message>
        <source>未写入: %1</source>
        <translation>未写入: %1</translation>
    </message>
    <message>
        <source>读回 %1, 不是 %2</source>
        <translation>读回 %1, 不是 %2</translation>
    </message>
    <message>
        <source>失败: %1, 可能已写入</source>
        <translation>失败: %1, 可能已写入</translation>
    </message>
    <message>
        <source>失败: %1</source>
        <translation>失败: %1</translation>
    </message>
    <message>
        <source>未勾选要写入的项</source>
        <translation>未勾选要写入的项</translation>
    </message>
    <message>
        <source>正在写入 %1 项并读回…</source>
        <translation>正在写入 %1 项并读回…</translation>
    </message>
    <message>
        <source>模块参数已保存到 %1</source>
        <translation>模块参数已保存到 %1</translation>
    </message>
    <message>
        <source>保存模块参数</source>
        <translation>保存模块参数</translation>
    </message>
    <message>
        <source>参数文件 (*.ini);;所有文件 (*)</source>
        <translation>参数文件 (*.ini);;所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>frmFind</name>
    <message>
        <source>搜索模块</source>
        <translation>搜索模块</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>搜索范围</translation>
    </message>
    <message>
        <source>列表中的串口</source>
        <translation>列表中的串口</translation>
    </message>
    <message>
        <source>所有能打开的串口</source>
        <translation>所有能打开的串口</translation>
    </message>
    <message>
        <source>找到模块后继续试完所有波特率、校验和停止位</source>
        <translation>找到模块后继续试完所有波特率、校验和停止位</translation>
    </message>
    <message>
        <source>找到后继续搜索</source>
        <translation>找到后继续搜索</translation>
    </message>
    <message>
        <source>开始搜索</source>
        <translation>开始搜索</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>把选中模块的串口、波特率、停止位、校验、站地址和型号填入主窗口</source>
        <translation>把选中模块的串口、波特率、停止位、校验、站地址和型号填入主窗口</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>站地址</translation>
    </message>
    <message>
        <source>硬件ID</source>
        <translation>硬件ID</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>未发现串口!</translation>
    </message>
    <message>
        <source>正在搜索 %1 个串口</source>
        <translation>正在搜索 %1 个串口</translation>
    </message>
    <message>
        <source>正在搜索 %1 个端口</source>
        <translation>正在搜索 %1 个端口</translation>
    </message>
    <message>
        <source>线路设置在远端设定</source>
        <translation>线路设置在远端设定</translation>
    </message>
    <message>
        <source>只改变站号: 线路设置属于网关</source>
        <translation>只改变站号: 线路设置属于网关</translation>
    </message>
    <message>
        <source>只改变站号: 线路设置属于设备服务器</source>
        <translation>只改变站号: 线路设置属于设备服务器</translation>
    </message>
    <message>
        <source>找到 %1 个模块, 选中后按“使用”</source>
        <translation>找到 %1 个模块, 选中后按“使用”</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>未找到模块</source>
        <translation>未找到模块</translation>
    </message>
    <message>
        <source>有应答但不成立: %1 (%2)</source>
        <translation>有应答但不成立: %1 (%2)</translation>
    </message>
    <message>
        <source>; %1 个站有多个模块同时应答</source>
        <translation>; %1 个站有多个模块同时应答</translation>
    </message>
    <message>
        <source>冲突: 多个模块同时应答 (%1)</source>
        <translation>冲突: 多个模块同时应答 (%1)</translation>
    </message>
    <message>
        <source>窗口缺少串口设置</source>
        <translation>窗口缺少串口设置</translation>
    </message>
    <message>
        <source>串口已打开, 请先关闭</source>
        <translation>串口已打开, 请先关闭</translation>
    </message>
    <message>
        <source>窗口的列表中没有 %1</source>
        <translation>窗口的列表中没有 %1</translation>
    </message>
    <message>
        <source>多个模块接在同一条 RS-485 总线上: 在有模块应答的设置下逐个读取站 1 到 247</source>
        <translation>多个模块接在同一条 RS-485 总线上: 在有模块应答的设置下逐个读取站 1 到 247</translation>
    </message>
    <message>
        <source>扫描总线</source>
        <translation>扫描总线</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>QTM830 调试软件</source>
        <translation>QTM830 调试软件</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>通迅口</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>不支持43000</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>不支持1.5位</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>复位通信参数</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>重启模块</translation>
    </message>
    <message>
        <source>型号选择</source>
        <translation>型号选择</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址</source>
        <translation>需要配置的设备的站地址</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>实时温度(℃)</translation>
    </message>
    <message>
        <source>0.01度</source>
        <translation>0.01度</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>读取CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>读取CH2</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>读取所有</translation>
    </message>
    <message>
        <source>(-12.8-12.7)</source>
        <translation>(-12.8-12.7)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>偏移值设置</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>设置范围为(-10.00~+10.00)/PK系列为-12.8~12.7</source>
        <translation>设置范围为(-10.00~+10.00)/PK系列为-12.8~12.7</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>设置所有</translation>
    </message>
    <message>
        <source>传感器B值设置</source>
        <translation>传感器B值设置</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>站地址设置</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>NTC阻值(Ω)</source>
        <translation>NTC阻值(Ω)</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>PC端不支持1.5，可使用2.0停止位测试</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>模块温度</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>硬件随机编号</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>传感器类型</translation>
    </message>
    <message>
        <source>传感器更新速度设置</source>
        <translation>传感器更新速度设置</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率
传感器B值可随便设置,正负温测量，
温度精确到一位小数点
</source>
        <translation>本软件不支持43000波特率
传感器B值可随便设置,正负温测量，
温度精确到一位小数点
</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>CLR</translation>
    </message>
    <message>
        <source>QTM830 变送器 调试软件 </source>
        <translation>QTM830 变送器 调试软件 </translation>
    </message>
    <message>
        <source>读取所有参数</source>
        <translation>读取所有参数</translation>
    </message>
    <message>
        <source>搜索模块…</source>
        <translation>搜索模块…</translation>
    </message>
    <message>
        <source>保存参数…</source>
        <translation>保存参数…</translation>
    </message>
    <message>
        <source>载入参数…</source>
        <translation>载入参数…</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>未发现串口!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>%1 已打开: %2 bit/s, 停止位 %3, 校验 %4</source>
        <translation>%1 已打开: %2 bit/s, 停止位 %3, 校验 %4</translation>
    </message>
    <message>
        <source> 打开失败: </source>
        <translation> 打开失败: </translation>
    </message>
    <message>
        <source> 已关闭</source>
        <translation> 已关闭</translation>
    </message>
    <message>
        <source> 已断开: 设备被拔出或失去连接, 重新连接后请按“打开”</source>
        <translation> 已断开: 设备被拔出或失去连接, 重新连接后请按“打开”</translation>
    </message>
    <message>
        <source> 已断开: %1, 请按“打开”重新连接</source>
        <translation> 已断开: %1, 请按“打开”重新连接</translation>
    </message>
    <message>
        <source>串口设置已更改, 下次打开时生效</source>
        <translation>串口设置已更改, 下次打开时生效</translation>
    </message>
    <message>
        <source> &lt;a href=&quot;find&quot;&gt;搜索模块…&lt;/a&gt;</source>
        <translation> &lt;a href=&quot;find&quot;&gt;搜索模块…&lt;/a&gt;</translation>
    </message>
    <message>
        <source>保存参数: 请先选择型号</source>
        <translation>保存参数: 请先选择型号</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>保存参数</translation>
    </message>
    <message>
        <source>参数文件 (*.ini);;所有文件 (*)</source>
        <translation>参数文件 (*.ini);;所有文件 (*)</translation>
    </message>
    <message>
        <source>已保存 %1 个参数到 %2</source>
        <translation>已保存 %1 个参数到 %2</translation>
    </message>
    <message>
        <source>保存参数失败: </source>
        <translation>保存参数失败: </translation>
    </message>
    <message>
        <source>载入参数</source>
        <translation>载入参数</translation>
    </message>
    <message>
        <source>载入参数失败: 第 %1 行: %2</source>
        <translation>载入参数失败: 第 %1 行: %2</translation>
    </message>
    <message>
        <source>载入参数失败: </source>
        <translation>载入参数失败: </translation>
    </message>
    <message>
        <source> 已关闭, 以便搜索模块</source>
        <translation> 已关闭, 以便搜索模块</translation>
    </message>
    <message>
        <source>已选用 %1 上的模块: 站 %2, 按“打开”开始</source>
        <translation>已选用 %1 上的模块: 站 %2, 按“打开”开始</translation>
    </message>
    <message>
        <source>读取所有参数: 请先选择型号</source>
        <translation>读取所有参数: 请先选择型号</translation>
    </message>
    <message>
        <source> (站 %1)</source>
        <translation> (站 %1)</translation>
    </message>
    <message>
        <source>命令格式错误: </source>
        <translation>命令格式错误: </translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>串口未打开!</translation>
    </message>
    <message>
        <source>串口写入失败!</source>
        <translation>串口写入失败!</translation>
    </message>
    <message>
        <source>发送:</source>
        <translation>发送:</translation>
    </message>
    <message>
        <source>接收:</source>
        <translation>接收:</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>复位成功</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>不支持</translation>
    </message>
    <message>
        <source>总线上找到的站</source>
        <translation>总线上找到的站</translation>
    </message>
    <message>
        <source>站 %1  %2  ID %3</source>
        <translation>站 %1  %2  ID %3</translation>
    </message>
    <message>
        <source>站 %1  冲突: 多个模块同时应答</source>
        <translation>站 %1  冲突: 多个模块同时应答</translation>
    </message>
    <message>
        <source>多个模块同时应答? 请用各自的站地址</source>
        <translation>多个模块同时应答? 请用各自的站地址</translation>
    </message>
    <message>
        <source>取消等待的请求</source>
        <translation>取消等待的请求</translation>
    </message>
    <message>
        <source>改用站 %1</source>
        <translation>改用站 %1</translation>
    </message>
    <message>
        <source>以 %1 重新打开</source>
        <translation>以 %1 重新打开</translation>
    </message>
    <message>
        <source>&lt;b&gt;[会话日志已停止]&lt;/b&gt; </source>
        <translation>&lt;b&gt;[会话日志已停止]&lt;/b&gt; </translation>
    </message>
    <message>
        <source>地址已改为 %1</source>
        <translation>地址已改为 %1</translation>
    </message>
    <message>
        <source>设置 %1 不是普通文件: 使用默认设置, 不保存设置</source>
        <translation>设置 %1 不是普通文件: 使用默认设置, 不保存设置</translation>
    </message>
    <message>
        <source>设置文件 %1 有 %2 MB, 过大: 使用默认设置, 不保存设置</source>
        <translation>设置文件 %1 有 %2 MB, 过大: 使用默认设置, 不保存设置</translation>
    </message>
    <message>
        <source>, 由站 %1 应答</source>
        <translation>, 由站 %1 应答</translation>
    </message>
    <message>
        <source> (迟到 %1 ms)</source>
        <translation> (迟到 %1 ms)</translation>
    </message>
    <message>
        <source>站 %1 的帧 (%2)</source>
        <translation>站 %1 的帧 (%2)</translation>
    </message>
    <message>
        <source>; 同时收到: </source>
        <translation>; 同时收到: </translation>
    </message>
    <message>
        <source>无效数据 (%1):</source>
        <translation>无效数据 (%1):</translation>
    </message>
    <message>
        <source>读取所有: %1 成功, %2 失败</source>
        <translation>读取所有: %1 成功, %2 失败</translation>
    </message>
    <message>
        <source>, %1 个已取消</source>
        <translation>, %1 个已取消</translation>
    </message>
    <message>
        <source>已取消 %1 个等待的请求</source>
        <translation>已取消 %1 个等待的请求</translation>
    </message>
    <message>
        <source>: 未发送</source>
        <translation>: 未发送</translation>
    </message>
    <message>
        <source>; 已舍入后写入: %1</source>
        <translation>; 已舍入后写入: %1</translation>
    </message>
    <message>
        <source>; 线路上的每个模块都可能已写入该值</source>
        <translation>; 线路上的每个模块都可能已写入该值</translation>
    </message>
    <message>
        <source>; 线路上的每个模块都可能已写入该值 (已知在线路上的站: %1)</source>
        <translation>; 线路上的每个模块都可能已写入该值 (已知在线路上的站: %1)</translation>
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
站 0 是每个模块的地址: 本线路上的站 %2 都会写入该值, 且应答会互相冲突。<byte value="xd"/>
请用各自的站地址。<byte value="xd"/>
<byte value="xd"/>
仍要写入所有模块?</translation>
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
        <translation>站 %1 已有模块应答%2。<byte value="xd"/>
写入后站 %3 的模块也将使用站 %1, 两个模块会同时应答。<byte value="xd"/>
<byte value="xd"/>
仍要写入?</translation>
    </message>
    <message>
        <source>: 未发送, 站 %1 已有模块应答</source>
        <translation>: 未发送, 站 %1 已有模块应答</translation>
    </message>
    <message>
        <source>温度曲线…</source>
        <translation>温度曲线…</translation>
    </message>
    <message>
        <source>右键菜单: 读取所有参数 (F5), 搜索模块 (Ctrl+F), 温度曲线 (Ctrl+T), 保存/载入参数</source>
        <translation>右键菜单: 读取所有参数 (F5), 搜索模块 (Ctrl+F), 温度曲线 (Ctrl+T), 保存/载入参数</translation>
    </message>
    <message>
        <source>请先选择型号</source>
        <translation>请先选择型号</translation>
    </message>
    <message>
        <source>地址无效</source>
        <translation>地址无效</translation>
    </message>
    <message>
        <source>写入全部参数</source>
        <translation>写入全部参数</translation>
    </message>
    <message>
        <source>已载入 %1 个参数, 未发送 (右键菜单: 写入全部参数)</source>
        <translation>已载入 %1 个参数, 未发送 (右键菜单: 写入全部参数)</translation>
    </message>
    <message>
        <source>写入全部参数: 请先载入参数</source>
        <translation>写入全部参数: 请先载入参数</translation>
    </message>
    <message>
        <source>写入全部参数: 参数文件适用于 %1, 请选择该型号</source>
        <translation>写入全部参数: 参数文件适用于 %1, 请选择该型号</translation>
    </message>
    <message>
        <source>写入全部参数: </source>
        <translation>写入全部参数: </translation>
    </message>
    <message>
        <source>写入全部参数: 上次写入尚未完成</source>
        <translation>写入全部参数: 上次写入尚未完成</translation>
    </message>
    <message>
        <source>写入全部参数: %1 请输入 %2</source>
        <translation>写入全部参数: %1 请输入 %2</translation>
    </message>
    <message>
        <source>无法发送</source>
        <translation>无法发送</translation>
    </message>
    <message>
        <source>%1 读回 %2, 应为 %3</source>
        <translation>%1 读回 %2, 应为 %3</translation>
    </message>
    <message>
        <source>未读回</source>
        <translation>未读回</translation>
    </message>
    <message>
        <source>写入全部参数: %1 个一致, %2 个不同</source>
        <translation>写入全部参数: %1 个一致, %2 个不同</translation>
    </message>
    <message>
        <source>改用站 %1, 以 %2 重新打开</source>
        <translation>改用站 %1, 以 %2 重新打开</translation>
    </message>
    <message>
        <source>模块已改用 %1: 线路由网关设定, 本软件无法跟随, 请把网关设为该线路</source>
        <translation>模块已改用 %1: 线路由网关设定, 本软件无法跟随, 请把网关设为该线路</translation>
    </message>
    <message>
        <source>模块已改用 %1: 线路由设备服务器设定, 本软件无法跟随, 请把设备服务器设为该线路</source>
        <translation>模块已改用 %1: 线路由设备服务器设定, 本软件无法跟随, 请把设备服务器设为该线路</translation>
    </message>
    <message>
        <source>地址已改为 %1; </source>
        <translation>地址已改为 %1; </translation>
    </message>
    <message>
        <source>, %1 个未应答</source>
        <translation>, %1 个未应答</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>未写入</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>写入失败</translation>
    </message>
    <message>
        <source>, 读回 %1</source>
        <translation>, 读回 %1</translation>
    </message>
    <message>
        <source>, %1 个写入失败</source>
        <translation>, %1 个写入失败</translation>
    </message>
    <message>
        <source>, %1 个未写入</source>
        <translation>, %1 个未写入</translation>
    </message>
    <message>
        <source>已写入并读回一致: %1</source>
        <translation>已写入并读回一致: %1</translation>
    </message>
    <message>
        <source>已写入, 未读回</source>
        <translation>已写入, 未读回</translation>
    </message>
    <message>
        <source>写入全部参数: 已取消, 未写入</source>
        <translation>写入全部参数: 已取消, 未写入</translation>
    </message>
    <message>
        <source>写入全部参数: 未写入</source>
        <translation>写入全部参数: 未写入</translation>
    </message>
    <message>
        <source>%1: 无法写入 (%2)</source>
        <translation>%1: 无法写入 (%2)</translation>
    </message>
    <message>
        <source>%1: 未读出 (%2) → %3</source>
        <translation>%1: 未读出 (%2) → %3</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>写入全部参数 (站 %1):</source>
        <translation>写入全部参数 (站 %1):</translation>
    </message>
    <message>
        <source>写入全部参数:</source>
        <translation>写入全部参数:</translation>
    </message>
    <message>
        <source>%1 个与模块一致</source>
        <translation>%1 个与模块一致</translation>
    </message>
    <message>
        <source>模块已是这些值, 仍然写入?</source>
        <translation>模块已是这些值, 仍然写入?</translation>
    </message>
    <message>
        <source>写入以上参数?</source>
        <translation>写入以上参数?</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>; 站地址和通信设置在模块重启后生效 (重启模块)</source>
        <translation>; 站地址和通信设置在模块重启后生效 (重启模块)</translation>
    </message>
    <message>
        <source>写入全部参数: 请先选择型号</source>
        <translation>写入全部参数: 请先选择型号</translation>
    </message>
    <message>
        <source> (PC端不支持1.5停止位, 以2.0停止位代替)</source>
        <translation> (PC端不支持1.5停止位, 以2.0停止位代替)</translation>
    </message>
    <message>
        <source>%1 (%2, 停止位 %3, 校验 %4)</source>
        <translation>%1 (%2, 停止位 %3, 校验 %4)</translation>
    </message>
    <message>
        <source>校准偏移…</source>
        <translation>校准偏移…</translation>
    </message>
    <message>
        <source>修改记录…</source>
        <translation>修改记录…</translation>
    </message>
    <message>
        <source>对比参数…</source>
        <translation>对比参数…</translation>
    </message>
    <message>
        <source>已载入的参数文件</source>
        <translation>已载入的参数文件</translation>
    </message>
    <message>
        <source>窗口中的参数</source>
        <translation>窗口中的参数</translation>
    </message>
    <message>
        <source>参数文件适用于 %1, 请选择该型号</source>
        <translation>参数文件适用于 %1, 请选择该型号</translation>
    </message>
    <message>
        <source>串口已关闭, 可能已写入</source>
        <translation>串口已关闭, 可能已写入</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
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
修改记录无法写入: %2<byte value="xd"/>
这次写入不会留下记录。<byte value="xd"/>
<byte value="xd"/>
仍然写入?</translation>
    </message>
    <message>
        <source>; 修改记录未写入: %1</source>
        <translation>; 修改记录未写入: %1</translation>
    </message>
    <message>
        <source>操作员…</source>
        <translation>操作员…</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>修改记录中的操作员 (留空: 系统用户 %1):</source>
        <translation>修改记录中的操作员 (留空: 系统用户 %1):</translation>
    </message>
    <message>
        <source>操作员: %1</source>
        <translation>操作员: %1</translation>
    </message>
    <message>
        <source> (读回 %1)</source>
        <translation> (读回 %1)</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>版权信息</translation>
    </message>
    <message>
        <source>QTM830 温度变送模块调试软件 </source>
        <translation>QTM830 温度变送模块调试软件 </translation>
    </message>
    <message>
        <source>两通道温度变送模块</source>
        <translation>两通道温度变送模块</translation>
    </message>
    <message>
        <source>NTC · 铂电阻 · 热电偶 · 数字温度传感器</source>
        <translation>NTC · 铂电阻 · 热电偶 · 数字温度传感器</translation>
    </message>
    <message>
        <source>Modbus RTU · 串行通信</source>
        <translation>Modbus RTU · 串行通信</translation>
    </message>
    <message>
        <source>温度变送器</source>
        <translation>温度变送器</translation>
    </message>
</context>
<context>
    <name>frmTrend</name>
    <message>
        <source>温度曲线</source>
        <translation>温度曲线</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>间隔</translation>
    </message>
    <message>
        <source>两次读取之间的时间; 最短为当前波特率下一次读取所需的时间</source>
        <translation>两次读取之间的时间; 最短为当前波特率下一次读取所需的时间</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>显示范围</source>
        <translation>显示范围</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>导出 CSV…</translation>
    </message>
    <message>
        <source>导出 PNG…</source>
        <translation>导出 PNG…</translation>
    </message>
    <message>
        <source>把曲线的请求和应答也写入主窗口的监视框</source>
        <translation>把曲线的请求和应答也写入主窗口的监视框</translation>
    </message>
    <message>
        <source>记录曲线报文</source>
        <translation>记录曲线报文</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>当前</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>缺口</source>
        <translation>缺口</translation>
    </message>
    <message>
        <source>1 分钟</source>
        <translation>1 分钟</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 分钟</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 小时</translation>
    </message>
    <message>
        <source>6 小时</source>
        <translation>6 小时</translation>
    </message>
    <message>
        <source>24 小时</source>
        <translation>24 小时</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>温度 (°C)</translation>
    </message>
    <message>
        <source>此线路速度下一次读取至少需要 %1 ms, 间隔已设为 %1 ms</source>
        <translation>此线路速度下一次读取至少需要 %1 ms, 间隔已设为 %1 ms</translation>
    </message>
    <message>
        <source>间隔 %1 ms 太短: %2 bit/s 时一次读取至少需要 %3 ms</source>
        <translation>间隔 %1 ms 太短: %2 bit/s 时一次读取至少需要 %3 ms</translation>
    </message>
    <message>
        <source>间隔 %1 ms</source>
        <translation>间隔 %1 ms</translation>
    </message>
    <message>
        <source>%1 已读取</source>
        <translation>%1 已读取</translation>
    </message>
    <message>
        <source>%1 缺口: %2</source>
        <translation>%1 缺口: %2</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>继续读取</source>
        <translation>继续读取</translation>
    </message>
    <message>
        <source>已清除</source>
        <translation>已清除</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>无法写入 %1: %2</translation>
    </message>
    <message>
        <source>已导出 %1 条读数到 %2</source>
        <translation>已导出 %1 条读数到 %2</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>已保存 %1</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>导出 CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>导出 PNG</source>
        <translation>导出 PNG</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png)</source>
        <translation>PNG 图像 (*.png)</translation>
    </message>
    <message>
        <source>温度曲线 - %1</source>
        <translation>温度曲线 - %1</translation>
    </message>
    <message>
        <source>%1, 站 %2, %3</source>
        <translation>%1, 站 %2, %3</translation>
    </message>
    <message>
        <source>曲线已停止: %1</source>
        <translation>曲线已停止: %1</translation>
    </message>
    <message>
        <source>读数属于 %1, 现在选的是 %2: 先导出, 再按“清除”和“继续”读取新的模块</source>
        <translation>读数属于 %1, 现在选的是 %2: 先导出, 再按“清除”和“继续”读取新的模块</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>站</source>
        <translation>站</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>时间范围</source>
        <translation>时间范围</translation>
    </message>
    <message>
        <source>只写入了一部分, 磁盘可能已满</source>
        <translation>只写入了一部分, 磁盘可能已满</translation>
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
        <translation>修改记录</translation>
    </message>
    <message>
        <source>只显示硬件 ID</source>
        <translation>只显示硬件 ID</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>已核对</source>
        <translation>已核对</translation>
    </message>
    <message>
        <source>读回不同</source>
        <translation>读回不同</translation>
    </message>
    <message>
        <source>已写入, 未核对</source>
        <translation>已写入, 未核对</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>未写入</translation>
    </message>
    <message>
        <source>修改记录 %1 不是普通文件</source>
        <translation>修改记录 %1 不是普通文件</translation>
    </message>
    <message>
        <source>修改记录 %1 过大, 未读取</source>
        <translation>修改记录 %1 过大, 未读取</translation>
    </message>
    <message>
        <source>无法读取修改记录 %1: %2</source>
        <translation>无法读取修改记录 %1: %2</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>站</source>
        <translation>站</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>硬件 ID</source>
        <translation>硬件 ID</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>参数</translation>
    </message>
    <message>
        <source>写入前</source>
        <translation>写入前</translation>
    </message>
    <message>
        <source>写入值</source>
        <translation>写入值</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>程序</source>
        <translation>程序</translation>
    </message>
    <message>
        <source>硬件 ID %1 的修改记录: %2 条</source>
        <translation>硬件 ID %1 的修改记录: %2 条</translation>
    </message>
    <message>
        <source>所有模块的修改记录: %1 条</source>
        <translation>所有模块的修改记录: %1 条</translation>
    </message>
    <message>
        <source>; %1 行不是记录, 未显示</source>
        <translation>; %1 行不是记录, 未显示</translation>
    </message>
    <message>
        <source>无法写入修改记录 %1: %2</source>
        <translation>无法写入修改记录 %1: %2</translation>
    </message>
</context>
<context>
    <name>frmTrim</name>
    <message>
        <source>校准偏移</source>
        <translation>校准偏移</translation>
    </message>
    <message>
        <source>参考温度计的读数</source>
        <translation>参考温度计的读数</translation>
    </message>
    <message>
        <source>读数次数</source>
        <translation>读数次数</translation>
    </message>
    <message>
        <source>读数间隔</source>
        <translation>读数间隔</translation>
    </message>
    <message>
        <source>开始校准</source>
        <translation>开始校准</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>参考温度</source>
        <translation>参考温度</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>漂移</source>
        <translation>漂移</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>误差</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>偏移值</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>%1 校准前</source>
        <translation>%1 校准前</translation>
    </message>
    <message>
        <source>%1 校准后</source>
        <translation>%1 校准后</translation>
    </message>
    <message>
        <source>校准后读数 %1/%2: %3</source>
        <translation>校准后读数 %1/%2: %3</translation>
    </message>
    <message>
        <source>校准前读数 %1/%2: %3</source>
        <translation>校准前读数 %1/%2: %3</translation>
    </message>
    <message>
        <source>正在写入新的偏移值并读回…</source>
        <translation>正在写入新的偏移值并读回…</translation>
    </message>
    <message>
        <source>窗口已关闭</source>
        <translation>窗口已关闭</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>请先打开串口</source>
        <translation>请先打开串口</translation>
    </message>
    <message>
        <source>正在读取偏移值…</source>
        <translation>正在读取偏移值…</translation>
    </message>
    <message>
        <source>校准完成: 校准后误差不超过 %1 °C</source>
        <translation>校准完成: 校准后误差不超过 %1 °C</translation>
    </message>
    <message>
        <source>校准完成，但校准后误差超过 %1 °C</source>
        <translation>校准完成，但校准后误差超过 %1 °C</translation>
    </message>
    <message>
        <source>校准中止前已写入模块: 见表中的偏移值和写入结果</source>
        <translation>校准中止前已写入模块: 见表中的偏移值和写入结果</translation>
    </message>
    <message>
        <source>未写入模块</source>
        <translation>未写入模块</translation>
    </message>
</context>
<context>
    <name>maker</name>
    <message>
        <source>示例仪表有限公司</source>
        <translation>示例仪表有限公司</translation>
    </message>
</context>
<context>
    <name>master</name>
    <message>
        <source>线路繁忙: %2 秒内收到 %1 字节, 不成帧</source>
        <translation>线路繁忙: %2 秒内收到 %1 字节, 不成帧</translation>
    </message>
</context>
<context>
    <name>net</name>
    <message>
        <source>tcp://主机:端口, rfc2217://主机:端口 或 modbus-tcp://主机:端口</source>
        <translation>tcp://主机:端口, rfc2217://主机:端口 或 modbus-tcp://主机:端口</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是网络端口, 应为 %2</source>
        <translation>&quot;%1&quot; 不是网络端口, 应为 %2</translation>
    </message>
    <message>
        <source>未知的网络端口类型 &quot;%1&quot;, 应为 %2</source>
        <translation>未知的网络端口类型 &quot;%1&quot;, 应为 %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 中的 IPv6 地址缺少 &quot;]&quot;</source>
        <translation>&quot;%1&quot; 中的 IPv6 地址缺少 &quot;]&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 中 &quot;]&quot; 之后应为 &quot;:端口&quot;</source>
        <translation>&quot;%1&quot; 中 &quot;]&quot; 之后应为 &quot;:端口&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是 IPv6 地址</source>
        <translation>&quot;%1&quot; 不是 IPv6 地址</translation>
    </message>
    <message>
        <source>IPv6 地址须写在方括号中, 如 %1://[::1]:502</source>
        <translation>IPv6 地址须写在方括号中, 如 %1://[::1]:502</translation>
    </message>
    <message>
        <source>主机名 &quot;%1&quot; 含有无效字符</source>
        <translation>主机名 &quot;%1&quot; 含有无效字符</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 缺少主机名, 应为 %2://主机:端口</source>
        <translation>&quot;%1&quot; 缺少主机名, 应为 %2://主机:端口</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 缺少端口号, 应为 %2://主机:端口</source>
        <translation>&quot;%1&quot; 缺少端口号, 应为 %2://主机:端口</translation>
    </message>
    <message>
        <source>端口号应为 %1 到 %2, 不是 &quot;%3&quot;</source>
        <translation>端口号应为 %1 到 %2, 不是 &quot;%3&quot;</translation>
    </message>
    <message>
        <source>%1 拒绝了 Telnet 选项 %2</source>
        <translation>%1 拒绝了 Telnet 选项 %2</translation>
    </message>
    <message>
        <source>%1 未应答 Telnet 选项 %2, 线路设置由服务器决定</source>
        <translation>%1 未应答 Telnet 选项 %2, 线路设置由服务器决定</translation>
    </message>
    <message>
        <source>%1 拒绝了 Telnet 选项 %2, 线路设置由服务器决定</source>
        <translation>%1 拒绝了 Telnet 选项 %2, 线路设置由服务器决定</translation>
    </message>
    <message>
        <source>%1 未确认线路设置 %2, 此后不再等待其确认</source>
        <translation>%1 未确认线路设置 %2, 此后不再等待其确认</translation>
    </message>
    <message>
        <source>%1, %2 位数据</source>
        <translation>%1, %2 位数据</translation>
    </message>
    <message>
        <source>%1 把线路设为 %2, 而不是 %3</source>
        <translation>%1 把线路设为 %2, 而不是 %3</translation>
    </message>
</context>
<context>
    <name>protocol</name>
    <message>
        <source>%1 到 %2 之间的数</source>
        <translation>%1 到 %2 之间的数</translation>
    </message>
    <message>
        <source>%1 到 %2 之间的整数</source>
        <translation>%1 到 %2 之间的整数</translation>
    </message>
    <message>
        <source>%1 的值“%2”无法发送。<byte value="xd"/>
请输入 %3。</source>
        <translation>%1 的值“%2”无法发送。<byte value="xd"/>
请输入 %3。</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>站地址设置</translation>
    </message>
    <message>
        <source>传感器更新速度</source>
        <translation>传感器更新速度</translation>
    </message>
    <message>
        <source>偏移值 CH1</source>
        <translation>偏移值 CH1</translation>
    </message>
    <message>
        <source>偏移值 CH2</source>
        <translation>偏移值 CH2</translation>
    </message>
    <message>
        <source>传感器B值 CH1</source>
        <translation>传感器B值 CH1</translation>
    </message>
    <message>
        <source>传感器B值 CH2</source>
        <translation>传感器B值 CH2</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>请先选择<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>CH1 temperature, °C (read only)</source>
        <translation>CH1 温度, °C (只读)</translation>
    </message>
    <message>
        <source>CH2 temperature, °C (read only)</source>
        <translation>CH2 温度, °C (只读)</translation>
    </message>
    <message>
        <source>CH1 zero offset, °C: 0.01 °C steps on N, D, H, 0.1 °C on P, K</source>
        <translation>CH1 偏移值, °C: N, D, H 为 0.01 °C 一档, P, K 为 0.1 °C</translation>
    </message>
    <message>
        <source>CH2 zero offset, °C</source>
        <translation>CH2 偏移值, °C</translation>
    </message>
    <message>
        <source>CH1 NTC B value (N)</source>
        <translation>CH1 传感器B值 (N)</translation>
    </message>
    <message>
        <source>CH2 NTC B value (N)</source>
        <translation>CH2 传感器B值 (N)</translation>
    </message>
    <message>
        <source>CH1 NTC resistance, ohm (N, read only)</source>
        <translation>CH1 NTC阻值, Ω (N, 只读)</translation>
    </message>
    <message>
        <source>CH2 NTC resistance, ohm (N, read only)</source>
        <translation>CH2 NTC阻值, Ω (N, 只读)</translation>
    </message>
    <message>
        <source>module temperature, °C (N, K, read only)</source>
        <translation>模块温度, °C (N, K, 只读)</translation>
    </message>
    <message>
        <source>hardware ID (read only)</source>
        <translation>硬件随机编号 (只读)</translation>
    </message>
    <message>
        <source>station address, 1 to 247</source>
        <translation>站地址, 1 到 247</translation>
    </message>
    <message>
        <source>line speed, bit/s: 600 ... 115200</source>
        <translation>波特率, bit/s: 600 ... 115200</translation>
    </message>
    <message>
        <source>stop bits: 1.0, 1.5 or 2.0</source>
        <translation>停止位: 1.0, 1.5 或 2.0</translation>
    </message>
    <message>
        <source>parity: NONE, ODD or EVEN</source>
        <translation>校验: NONE, ODD 或 EVEN</translation>
    </message>
    <message>
        <source>sensor type: PT100, PT1000 (P); K, J, R, S, T, E, B, N (K)</source>
        <translation>传感器类型: PT100, PT1000 (P); K, J, R, S, T, E, B, N (K)</translation>
    </message>
    <message>
        <source>sensor update speed (D, H)</source>
        <translation>传感器更新速度 (D, H)</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>不支持</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>%1不符: 应为 %2, 收到 %3</source>
        <translation>%1不符: 应为 %2, 收到 %3</translation>
    </message>
    <message>
        <source> 或 </source>
        <translation> 或 </translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>站地址</translation>
    </message>
    <message>
        <source>功能码</source>
        <translation>功能码</translation>
    </message>
    <message>
        <source>字节数</source>
        <translation>字节数</translation>
    </message>
    <message>
        <source>帧长度</source>
        <translation>帧长度</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <source>回显地址</source>
        <translation>回显地址</translation>
    </message>
    <message>
        <source>回显数值</source>
        <translation>回显数值</translation>
    </message>
    <message>
        <source>回显数量</source>
        <translation>回显数量</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>应答不符</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>非法功能</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>非法数据地址</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>非法数据值</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>从站设备故障</translation>
    </message>
    <message>
        <source>网关无通往从站的路径</source>
        <translation>网关无通往从站的路径</translation>
    </message>
    <message>
        <source>网关后的从站无应答</source>
        <translation>网关后的从站无应答</translation>
    </message>
    <message>
        <source>网关: 无通往站 %1 的路径</source>
        <translation>网关: 无通往站 %1 的路径</translation>
    </message>
    <message>
        <source>网关: 站 %1 无应答</source>
        <translation>网关: 站 %1 无应答</translation>
    </message>
    <message>
        <source>异常 </source>
        <translation>异常 </translation>
    </message>
    <message>
        <source>读取成功</source>
        <translation>读取成功</translation>
    </message>
    <message>
        <source>写入成功</source>
        <translation>写入成功</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>校验错误</translation>
    </message>
    <message>
        <source>应答不完整: 收到 %1 字节, 至少需 %2 字节</source>
        <translation>应答不完整: 收到 %1 字节, 至少需 %2 字节</translation>
    </message>
    <message>
        <source>请求无法核对</source>
        <translation>请求无法核对</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>%1 is read only</source>
        <translation>%1 为只读</translation>
    </message>
    <message>
        <source>%1 has no %2</source>
        <translation>%1 没有 %2</translation>
    </message>
    <message>
        <source>%1 cannot be &quot;%2&quot;: choose one of %3</source>
        <translation>%1 不能为“%2”: 请选择 %3 之一</translation>
    </message>
    <message>
        <source>%1: %2 is not a whole multiple of %3, the step the module stores</source>
        <translation>%1: %2 不是 %3 的整数倍, 模块按此步长存储</translation>
    </message>
    <message>
        <source>%1 depends on the model; name it in a line model = N, D, H, P or K</source>
        <translation>%1 取决于型号; 请用一行 model = N, D, H, P 或 K 指明型号</translation>
    </message>
    <message>
        <source>unknown section %1: a profile has one section, [module]</source>
        <translation>未知的节 %1: 参数文件只有一个节, [module]</translation>
    </message>
    <message>
        <source>expected NAME = VALUE, found &quot;%1&quot;</source>
        <translation>应为 NAME = VALUE, 而不是“%1”</translation>
    </message>
    <message>
        <source>a setting before the [module] section</source>
        <translation>设置出现在 [module] 节之前</translation>
    </message>
    <message>
        <source>model named twice (first on line %1)</source>
        <translation>型号指定了两次 (第一次在第 %1 行)</translation>
    </message>
    <message>
        <source>model cannot be &quot;%1&quot;: choose N, D, H, P or K</source>
        <translation>型号不能为“%1”: 请选择 N, D, H, P 或 K</translation>
    </message>
    <message>
        <source>unknown parameter &quot;%1&quot;; a profile sets %2</source>
        <translation>未知参数“%1”; 参数文件可设置 %2</translation>
    </message>
    <message>
        <source>%1 set twice (first on line %2)</source>
        <translation>%1 设置了两次 (第一次在第 %2 行)</translation>
    </message>
    <message>
        <source>the profile is for %1, not %2</source>
        <translation>该参数文件适用于 %1, 而不是 %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file; a profile is a text file</source>
        <translation>%1 不是普通文件; 参数文件是文本文件</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes; a profile holds at most %3</source>
        <translation>%1 有 %2 字节; 参数文件最多 %3 字节</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1: %2</translation>
    </message>
    <message>
        <source>%1 holds more than %2 bytes; a profile holds at most %2</source>
        <translation>%1 超过 %2 字节; 参数文件最多 %2 字节</translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text</source>
        <translation>%1 不是 UTF-8 文本</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1: %2</translation>
    </message>
</context>
<context>
    <name>qtm830ctl</name>
    <message>
        <source>no serial port %1</source>
        <translation>没有串口 %1</translation>
    </message>
    <message>
        <source>kept by the window, not connected to</source>
        <translation>窗口保存的网络端口, 未连接</translation>
    </message>
    <message>
        <source>qtm830ctl: %1: the line settings are the device server&apos;s, not set from here: only stations are looked for, timed for %2
</source>
        <translation>qtm830ctl: %1: 线路设置属于设备服务器, 不由此处设置: 只搜索站号, 按 %2 计时
</translation>
    </message>
    <message>
        <source>%1: the line settings are the device server&apos;s, not set from here: the module would move to %2, where this port cannot follow; use &apos;write&apos; and &apos;restart&apos;, then set the device server to that line</source>
        <translation>%1: 线路设置属于设备服务器, 不由此处设置: 模块将改到 %2, 此端口无法跟随; 请用 &apos;write&apos; 写入并 &apos;restart&apos;, 再把设备服务器设为该线路</translation>
    </message>
    <message>
        <source>%1 at %2: %3</source>
        <translation>%1 在 %2: %3</translation>
    </message>
    <message>
        <source>the port did not take the request %1</source>
        <translation>串口未接受请求 %1</translation>
    </message>
    <message>
        <source>the device went away</source>
        <translation>设备已断开</translation>
    </message>
    <message>
        <source>%1 to %2 (station %3, %4)</source>
        <translation>%1: 请求 %2 (站 %3, %4)</translation>
    </message>
    <message>
        <source>%1 reads back %2, not %3</source>
        <translation>%1 读回 %2, 而不是 %3</translation>
    </message>
    <message>
        <source>%1 could not be read before the restart: %2</source>
        <translation>重启前无法读取 %1: %2</translation>
    </message>
    <message>
        <source>the module holds line settings no serial port can use (speed %1, stop %2, parity %3): not restarted</source>
        <translation>模块保存的串口设置没有串口能用 (波特率 %1, 停止位 %2, 校验 %3): 未重启</translation>
    </message>
    <message>
        <source>not restarted: not every setting was taken as asked</source>
        <translation>未重启: 并非所有设置都已按要求写入</translation>
    </message>
    <message>
        <source>no restart request</source>
        <translation>没有重启请求</translation>
    </message>
    <message>
        <source>restart refused: %1</source>
        <translation>重启被拒绝: %1</translation>
    </message>
    <message>
        <source>after the restart: %1 at %2</source>
        <translation>重启后: %1 在 %2</translation>
    </message>
    <message>
        <source>after the restart the module does not answer at station %1, %2</source>
        <translation>重启后模块在站 %1, %2 无应答</translation>
    </message>
    <message>
        <source>; it answers at station %1, %2</source>
        <translation>; 它在站 %1, %2 应答</translation>
    </message>
    <message>
        <source>, nor at any other line setting</source>
        <translation>, 其他串口设置下也无应答</translation>
    </message>
    <message>
        <source>the module could not be looked for after the restart</source>
        <translation>重启后无法搜索模块</translation>
    </message>
    <message>
        <source>Nothing was sent. &apos;qtm830ctl --help&apos; shows the commands and options.
</source>
        <translation>未发送任何内容。&apos;qtm830ctl --help&apos; 列出命令和选项。
</translation>
    </message>
    <message>
        <source>qtm830ctl: no serial ports
</source>
        <translation>qtm830ctl: 没有串口
</translation>
    </message>
    <message>
        <source>qtm830ctl: the scan could not start
</source>
        <translation>qtm830ctl: 无法开始搜索
</translation>
    </message>
    <message numerus="yes">
        <source>%n module(s) found</source>
        <translation>
            <numerusform>找到 %n 个模块</numerusform>
        </translation>
    </message>
    <message>
        <source>qtm830ctl: the station and line settings take effect when the module restarts (&apos;qtm830ctl restart&apos;)
</source>
        <translation>qtm830ctl: 站地址和串口设置在模块重启后生效 (&apos;qtm830ctl restart&apos;)
</translation>
    </message>
    <message>
        <source>--%1 expects %2, not &quot;%3&quot;</source>
        <translation>--%1 应为 %2, 而不是 &quot;%3&quot;</translation>
    </message>
    <message>
        <source>a device path or COMn</source>
        <translation>设备路径或 COMn</translation>
    </message>
    <message>
        <source>N, D, H, P or K</source>
        <translation>N, D, H, P 或 K</translation>
    </message>
    <message>
        <source>a speed the serial port can be set to: %1</source>
        <translation>串口能设置的波特率: %1</translation>
    </message>
    <message>
        <source>none, odd or even</source>
        <translation>none, odd 或 even</translation>
    </message>
    <message>
        <source>1 or 2</source>
        <translation>1 或 2</translation>
    </message>
    <message>
        <source>milliseconds from 1 to 60000</source>
        <translation>1 到 60000 毫秒</translation>
    </message>
    <message>
        <source>a number from 0 to 10</source>
        <translation>0 到 10 之间的数</translation>
    </message>
    <message>
        <source>choose one of --json and --csv</source>
        <translation>--json 和 --csv 只能选一个</translation>
    </message>
    <message>
        <source>choose one of --audit and --no-audit</source>
        <translation>--audit 和 --no-audit 只能选一个</translation>
    </message>
    <message>
        <source>--audit expects a file</source>
        <translation>--audit 需要一个文件</translation>
    </message>
    <message>
        <source>--operator expects a name</source>
        <translation>--operator 需要一个名字</translation>
    </message>
    <message>
        <source>      --audit FILE      the audit log each write is recorded in (default: the
                        user&apos;s, shared with the window); a log that cannot be
                        written refuses the command, exit 2
      --operator NAME   who writes, as the log records it (default: the user)
      --no-audit        write without a record
</source>
        <translation>      --audit FILE      记录每次写入的修改记录文件 (默认: 用户自己的, 与窗口
                        共用); 无法写入修改记录时拒绝执行, 退出码 2
      --operator NAME   修改记录中的操作员 (默认: 当前用户)
      --no-audit        写入但不留修改记录
</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>not read before the write</source>
        <translation>写入前未读出</translation>
    </message>
    <message>
        <source>not read before the write: %1</source>
        <translation>写入前未读出: %1</translation>
    </message>
    <message>
        <source>answers at station %1, %2</source>
        <translation>在站地址 %1, %2 应答</translation>
    </message>
    <message>
        <source>the audit log %1 cannot be written (%2): nothing was written; --audit FILE records elsewhere, --no-audit writes without a record</source>
        <translation>无法写入修改记录 %1 (%2): 未写入任何参数; --audit FILE 记录到别处, --no-audit 写入但不留记录</translation>
    </message>
    <message numerus="yes">
        <source>the audit log %1 could not be written (%2); its %n record(s) of %3 follow here:</source>
        <translation>
            <numerusform>无法写入修改记录 %1 (%2); %3 的 %n 条记录如下:</numerusform>
        </translation>
    </message>
    <message>
        <source>list takes no arguments</source>
        <translation>list 不带参数</translation>
    </message>
    <message>
        <source>read what? Name parameters or all</source>
        <translation>读取什么? 请给出参数名或 all</translation>
    </message>
    <message>
        <source>write what? Give NAME=VALUE</source>
        <translation>写入什么? 请给出 NAME=VALUE</translation>
    </message>
    <message>
        <source>apply takes one profile file</source>
        <translation>apply 需要一个参数文件</translation>
    </message>
    <message>
        <source>restart takes no arguments</source>
        <translation>restart 不带参数</translation>
    </message>
    <message>
        <source>%1 depends on the model: give --model N, D, H, P or K</source>
        <translation>%1 取决于型号: 请给出 --model N, D, H, P 或 K</translation>
    </message>
    <message>
        <source>%1 has no %2</source>
        <translation>%1 没有 %2</translation>
    </message>
    <message>
        <source>speed %1: no serial port can be set to it, so the module could not be reached again</source>
        <translation>波特率 %1: 没有串口能设置为它, 因此无法再连接模块</translation>
    </message>
    <message>
        <source>all depends on the model: give --model N, D, H, P or K</source>
        <translation>all 取决于型号: 请给出 --model N, D, H, P 或 K</translation>
    </message>
    <message>
        <source>unknown parameter &quot;%1&quot;; known: %2, all</source>
        <translation>未知参数 &quot;%1&quot;; 可用: %2, all</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no NAME=VALUE</source>
        <translation>&quot;%1&quot; 不是 NAME=VALUE</translation>
    </message>
    <message>
        <source>unknown parameter &quot;%1&quot;; written are %2</source>
        <translation>未知参数 &quot;%1&quot;; 可写入: %2</translation>
    </message>
    <message>
        <source>%1 given twice</source>
        <translation>%1 给出了两次</translation>
    </message>
    <message>
        <source>the profile sets nothing</source>
        <translation>参数文件没有设置任何参数</translation>
    </message>
    <message>
        <source>--fine: %1 has no 0.01 °C readings</source>
        <translation>--fine: %1 没有 0.01 °C 读数</translation>
    </message>
    <message>
        <source>port %1 is named twice (also as %2)</source>
        <translation>串口 %1 给出了两次 (又作 %2)</translation>
    </message>
    <message>
        <source> (not %1)</source>
        <translation> (而不是 %1)</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>; restarted, now station %1 at %2</source>
        <translation>; 已重启, 现为站 %1, %2</translation>
    </message>
    <message numerus="yes">
        <source>%n module(s): %1 ok, %2 failed</source>
        <translation>
            <numerusform>%n 个模块: %1 个成功, %2 个失败</numerusform>
        </translation>
    </message>
    <message>
        <source>: station %1, %2, id %3, %4
</source>
        <translation>: 站 %1, %2, 编号 %3, %4
</translation>
    </message>
    <message>
        <source>: station %1, %2: several modules answer at once (%3)
</source>
        <translation>: 站 %1, %2: 多个模块同时应答 (%3)
</translation>
    </message>
    <message>
        <source>qtm830ctl: %1: station %2 at %3: several modules answer at once (%4); give each its own station
</source>
        <translation>qtm830ctl: %1: 站 %2, %3: 多个模块同时应答 (%4); 请给每个模块各自的站地址
</translation>
    </message>
    <message>
        <source>several modules answer at once (%1); give each its own station</source>
        <translation>多个模块同时应答 (%1); 请给每个模块各自的站地址</translation>
    </message>
    <message>
        <source>not written: %1</source>
        <translation>未写入: %1</translation>
    </message>
    <message>
        <source>not verified: %1</source>
        <translation>未回读核对: %1</translation>
    </message>
    <message>
        <source>%1; it may have been written</source>
        <translation>%1; 可能已写入</translation>
    </message>
    <message>
        <source>not read: %1</source>
        <translation>未读取: %1</translation>
    </message>
    <message>
        <source>the module did not restart: it still answers at station %1, %2</source>
        <translation>模块未重启: 仍在站 %1, %2 应答</translation>
    </message>
    <message>
        <source>qtm830ctl: interrupted by signal %1; every port closed and set back
</source>
        <translation>qtm830ctl: 被信号 %1 中断; 所有串口已关闭并恢复设置
</translation>
    </message>
    <message>
        <source>interrupted by signal %1</source>
        <translation>被信号 %1 中断</translation>
    </message>
    <message>
        <source>cannot write output: %1</source>
        <translation>无法写入输出: %1</translation>
    </message>
    <message>
        <source>the path of port %1... is too long: %2 bytes, a name in it %3; a path has at most %4 bytes, a name in it %5</source>
        <translation>串口路径 %1... 过长: %2 字节, 其中的名称 %3 字节; 路径最多 %4 字节, 名称最多 %5 字节</translation>
    </message>
    <message>
        <source>name a command: list, scan, read, write, apply, compare, trim, restart, watch or raw</source>
        <translation>请指定命令: list、scan、read、write、apply、compare、trim、restart、watch 或 raw</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;: list, scan, read, write, apply, compare, trim, restart, watch or raw</source>
        <translation>未知命令 &quot;%1&quot;: 可用 list、scan、read、write、apply、compare、trim、restart、watch 或 raw</translation>
    </message>
    <message>
        <source>raw takes read ADDRESS [COUNT] or write ADDRESS VALUE...</source>
        <translation>raw 的用法: read ADDRESS [COUNT] 或 write ADDRESS VALUE...</translation>
    </message>
    <message>
        <source>a register address is 0 to 65535 or 0x0000 to 0xFFFF, not &quot;%1&quot;</source>
        <translation>寄存器地址应为 0 到 65535 或 0x0000 到 0xFFFF, 而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>a read takes 1 to %1 registers, not &quot;%2&quot;</source>
        <translation>一次读取 1 到 %1 个寄存器, 而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>a write takes at most %1 registers</source>
        <translation>一次最多写 %1 个寄存器</translation>
    </message>
    <message>
        <source>a register value is -32768 to 65535 or 0x0000 to 0xFFFF, not &quot;%1&quot;</source>
        <translation>寄存器值应为 -32768 到 65535 或 0x0000 到 0xFFFF, 而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>registers %1 to %2 run past the last register, 0xFFFF</source>
        <translation>寄存器 %1 到 %2 超出了最后一个寄存器 0xFFFF</translation>
    </message>
    <message>
        <source>written</source>
        <translation>已写入</translation>
    </message>
    <message>
        <source>read</source>
        <translation>已读取</translation>
    </message>
    <message>
        <source>address          value    hex  signed</source>
        <translation>地址             数值     十六进制 有符号</translation>
    </message>
    <message>
        <source>gap: %1</source>
        <translation>缺口: %1</translation>
    </message>
    <message>
        <source>%1: %2 readings, %3 gaps</source>
        <translation>%1: %2 次读数, %3 个缺口</translation>
    </message>
    <message numerus="yes">
        <source>, port opened again %n time(s)</source>
        <translation>
            <numerusform>，串口重新打开 %n 次</numerusform>
        </translation>
    </message>
    <message>
        <source>min %1, max %2, mean %3 (%4 values)</source>
        <translation>最小 %1, 最大 %2, 平均 %3 (%4 个值)</translation>
    </message>
    <message>
        <source>--interval, --count and --duration belong to watch</source>
        <translation>--interval、--count 和 --duration 只用于 watch</translation>
    </message>
    <message>
        <source>--yes belongs to raw write</source>
        <translation>--yes 只用于 raw write</translation>
    </message>
    <message>
        <source>raw write changes the module&apos;s registers as typed, unchecked: add --yes to send it</source>
        <translation>raw write 按输入原样改写模块的寄存器, 不作检查: 加上 --yes 才会发送</translation>
    </message>
    <message>
        <source>watch takes no arguments</source>
        <translation>watch 不带参数</translation>
    </message>
    <message>
        <source>watch needs the model: --model N, D, H, P or K</source>
        <translation>watch 需要型号: --model N、D、H、P 或 K</translation>
    </message>
    <message>
        <source>choose one of --count and --duration</source>
        <translation>--count 和 --duration 只能选一个</translation>
    </message>
    <message>
        <source>--interval expects milliseconds from 1 to %1, not &quot;%2&quot;</source>
        <translation>--interval 应为 1 到 %1 毫秒, 而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--interval %1 is shorter than %2 can carry: the shortest is %3 ms</source>
        <translation>--interval %1 比 %2 所能承载的更短: 最短为 %3 毫秒</translation>
    </message>
    <message>
        <source>--count expects a number of readings from 1, not &quot;%1&quot;</source>
        <translation>--count 应为从 1 起的读数次数, 而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--duration expects a time such as 90s, 10m, 2h or 1d, not &quot;%1&quot;</source>
        <translation>--duration 应为 90s、10m、2h 或 1d 这样的时间, 而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>qtm830ctl: %1: no module answers at %2
</source>
        <translation>qtm830ctl: %1: 在 %2 没有模块应答
</translation>
    </message>
    <message>
        <source>%1: the station %2 would go to %3 modules of one bus, which would all answer at once; write each its own station</source>
        <translation>%1: 站地址 %2 将写给同一总线上的 %3 个模块, 它们会同时应答; 请给每个模块写各自的站地址</translation>
    </message>
    <message>
        <source>%1: a module already answers at station %2; writing station %2 to the module at station %3 would make them collide</source>
        <translation>%1: 站 %2 已有模块应答; 把站地址 %2 写给站 %3 的模块会使两者冲突</translation>
    </message>
    <message>
        <source>%1: several modules answer station 0: address each by its own station</source>
        <translation>%1: 多个模块应答站 0: 请用各自的站地址</translation>
    </message>
    <message>
        <source>--address found takes every station found: give it alone</source>
        <translation>--address found 取找到的每个站: 请单独给出</translation>
    </message>
    <message>
        <source>%1 --model for %2 --address: give one --model for every station, or one after each --address</source>
        <translation>%1 个 --model 对 %2 个 --address: 请给所有站一个 --model, 或在每个 --address 之后各给一个</translation>
    </message>
    <message>
        <source>%1 station %2: %3</source>
        <translation>%1 站 %2: %3</translation>
    </message>
    <message>
        <source>a station from 0 to 247, a list of stations from 1 to 247 such as 1,7,20-24, or found</source>
        <translation>0 到 247 的站地址, 1 到 247 的站地址列表 (如 1,7,20-24), 或 found</translation>
    </message>
    <message>
        <source>watch and raw talk to one station: give --address one station</source>
        <translation>watch 和 raw 只与一个站通信: 请用 --address 给出一个站地址</translation>
    </message>
    <message>
        <source>--bus is for scan; other commands take --address found</source>
        <translation>--bus 只用于 scan; 其他命令请用 --address found</translation>
    </message>
    <message>
        <source> station %1</source>
        <translation> 站 %1</translation>
    </message>
    <message>
        <source>the module holds station %1, which no request can address (1 to %2): not restarted</source>
        <translation>模块的站地址为 %1, 任何请求都无法寻址 (1 至 %2): 未重启</translation>
    </message>
    <message>
        <source>%1 cannot be set to %2 (%3): the module would move to a line this port cannot follow</source>
        <translation>%1 无法设为 %2 (%3): 模块将改用本串口无法跟随的通信设置</translation>
    </message>
    <message>
        <source>name the port of the module with --port, or as an argument of its own</source>
        <translation>请用 --port 或单独的参数给出模块的串口</translation>
    </message>
    <message>
        <source>no reply within %1 ms at %2; a slow module needs --timeout, an unknown one scan</source>
        <translation>%2 下 %1 ms 内无应答; 响应慢的模块请用 --timeout, 设置未知的模块请用 scan</translation>
    </message>
    <message>
        <source>not restarted: the port cannot be set to %1 (%2), the line the module would move to</source>
        <translation>未重启: 串口无法设为模块将改用的 %1 (%2)</translation>
    </message>
    <message>
        <source>Nothing was sent. &apos;qtm830ctl %1 --help&apos; shows its usage and options.
</source>
        <translation>未发送任何内容。&apos;qtm830ctl %1 --help&apos; 列出其用法和选项。
</translation>
    </message>
    <message>
        <source>Nothing was written. &apos;qtm830ctl %1 --help&apos; shows its usage and options.
</source>
        <translation>未写入任何内容。&apos;qtm830ctl %1 --help&apos; 列出其用法和选项。
</translation>
    </message>
    <message>
        <source>help takes one command</source>
        <translation>help 只带一个命令</translation>
    </message>
    <message>
        <source>  -p, --port PORT       the module&apos;s port: a device path (/dev/ttyUSB0), a
                        /dev/serial/by-id name or COMn, also as a plain
                        argument. Give it again, or a comma-separated list,
                        to work on several ports at once, side by side
</source>
        <translation>  -p, --port PORT       模块的串口: 设备路径 (/dev/ttyUSB0)、/dev/serial/by-id
                        名称或 COMn, 也可作为单独的参数给出。再次给出, 或用逗号
                        分隔, 可同时处理多个串口, 并行进行
</translation>
    </message>
    <message>
        <source>  -p, --port PORT       a port to scan, the same as a PORT argument
</source>
        <translation>  -p, --port PORT       要扫描的串口, 与 PORT 参数相同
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
        <translation>  -a, --address N       通信的站地址, 0 到 247 (默认 1)。无论模块地址是多少,
                        它也把站 0 当作自己的: 线上只有一个模块时才用 0。同一
                        总线上的多个模块: 给出列表如 1,7,20-24, 依次处理每个
                        站; 或 found, 在给出的串口设置下扫描该串口的总线所找到
                        的每个站
</translation>
    </message>
    <message>
        <source>  -a, --address N       the station to talk to, 0 to 247 (default 1)
</source>
        <translation>  -a, --address N       通信的站地址, 0 到 247 (默认 1)
</translation>
    </message>
    <message>
        <source>  -m, --model M         QTM830 model: N, D, H, P or K. Needed for every
                        parameter whose register or scale depends on the
                        model, and for all
</source>
        <translation>  -m, --model M         QTM830 型号: N, D, H, P 或 K。寄存器或比例取决于型号的
                        参数和 all 都需要它
</translation>
    </message>
    <message>
        <source>  -m, --model M         QTM830 model: N, D, H, P or K (needed)
</source>
        <translation>  -m, --model M         QTM830 型号: N, D, H, P 或 K (必须给出)
</translation>
    </message>
    <message>
        <source>  -b, --baud BITS       line speed (default 9600)
</source>
        <translation>  -b, --baud BITS       波特率 (默认 9600)
</translation>
    </message>
    <message>
        <source>  -b, --baud BITS       try this line speed only (default: every speed)
</source>
        <translation>  -b, --baud BITS       只尝试这一波特率 (默认: 每种波特率)
</translation>
    </message>
    <message>
        <source>      --parity P        none, odd or even (default none)
</source>
        <translation>      --parity P        none, odd 或 even (默认 none)
</translation>
    </message>
    <message>
        <source>      --stop N          stop bits, 1 or 2 (default 1)
</source>
        <translation>      --stop N          停止位, 1 或 2 (默认 1)
</translation>
    </message>
    <message>
        <source>      --fine            temperatures at 0.01 °C (N, D, H), as the window&apos;s
                        &quot;0.01度&quot;
</source>
        <translation>      --fine            温度精确到 0.01 °C (N, D, H), 同窗口的 &quot;0.01度&quot;
</translation>
    </message>
    <message>
        <source>      --timeout MS      response timeout for each request (default 500)
</source>
        <translation>      --timeout MS      每个请求的应答超时 (默认 500)
</translation>
    </message>
    <message>
        <source>      --timeout MS      the least time to wait at each line setting, and with
                        --bus at each station
</source>
        <translation>      --timeout MS      每种串口设置至少等待的时间, 用 --bus 时每个站亦然
</translation>
    </message>
    <message>
        <source>      --timeout MS      each request waits for its reply until the next
                        reading is due, at most this long (default 500)
</source>
        <translation>      --timeout MS      每个请求等待应答至下一次读数到期为止, 但最多等这么久
                        (默认 500)
</translation>
    </message>
    <message>
        <source>      --retries N       requests sent again after no reply or a damaged reply
                        (default 2); an exception is never sent again
</source>
        <translation>      --retries N       无应答或应答损坏后重发的次数 (默认 2); 异常应答从不重发
</translation>
    </message>
    <message>
        <source>      --retries N       a line setting answered late or damaged is asked
                        again, up to N times (default 2)
</source>
        <translation>      --retries N       应答迟到或损坏的串口设置最多再询问 N 次 (默认 2)
</translation>
    </message>
    <message>
        <source>  -v, --verbose         every frame sent and received, as the window&apos;s monitor
                        shows it, on standard error
</source>
        <translation>  -v, --verbose         在标准错误上显示每个收发的帧, 与窗口的监视框相同
</translation>
    </message>
    <message>
        <source>  -v, --verbose         each line setting tried and each module found, on
                        standard error
</source>
        <translation>  -v, --verbose         在标准错误上显示尝试的每种串口设置和找到的每个模块
</translation>
    </message>
    <message>
        <source>      --json            results as one JSON document
</source>
        <translation>      --json            结果为一个 JSON 文档
</translation>
    </message>
    <message>
        <source>      --csv             results as CSV, with a header row
</source>
        <translation>      --csv             结果为 CSV, 带表头行
</translation>
    </message>
    <message>
        <source>      --csv             results as CSV, one row per parameter
</source>
        <translation>      --csv             结果为 CSV, 每个参数一行
</translation>
    </message>
    <message>
        <source>      --json            one JSON object per reading, one a line
</source>
        <translation>      --json            每次读数一个 JSON 对象, 每行一个
</translation>
    </message>
    <message>
        <source>      --csv             one CSV row per reading, after a header row
</source>
        <translation>      --csv             每次读数一行 CSV, 前有表头行
</translation>
    </message>
    <message>
        <source>      --no-restart      write and verify only, do not restart: the station and
                        line settings then wait for the next restart
</source>
        <translation>      --no-restart      只写入和核对, 不重启: 站地址和串口设置等到下次重启
                        才生效
</translation>
    </message>
    <message>
        <source>      --bus             read stations 1 to 247 one by one wherever a module
                        answers, for several modules on one bus; scan does it
                        by itself where station 0 draws garbage, as several
                        modules answering at once do
</source>
        <translation>      --bus             在有模块应答的串口设置下逐个读取站 1 到 247, 用于同一
                        总线上的多个模块; 站 0 的应答校验错误 (多个模块同时
                        应答) 时, scan 会自动这样做
</translation>
    </message>
    <message>
        <source>      --interval MS     milliseconds between readings (default 1000); one
                        shorter than the line speed can carry is refused,
                        naming the shortest
</source>
        <translation>      --interval MS     两次读数之间的毫秒数 (默认 1000); 比线路速度所能承载的
                        更短的间隔被拒绝, 并给出最短间隔
</translation>
    </message>
    <message>
        <source>      --count N         stop after N readings
</source>
        <translation>      --count N         读 N 次后停止
</translation>
    </message>
    <message>
        <source>      --duration TIME   stop after a time: 90s, 10m, 2h, 1d
</source>
        <translation>      --duration TIME   经过一段时间后停止: 90s、10m、2h、1d
</translation>
    </message>
    <message>
        <source>      --yes             send a raw write
</source>
        <translation>      --yes             发送原始写入
</translation>
    </message>
    <message>
        <source>      --lang zh|en      messages in Chinese or English, kept for the next run
                        of qtm830ctl and qtm830-config (default: Chinese);
                        help, --version and a usage error keep nothing
</source>
        <translation>      --lang zh|en      中文或英文信息, 下次运行 qtm830ctl 和 qtm830-config
                        时沿用 (默认: 中文); 帮助、--version 和用法错误不保存
</translation>
    </message>
    <message>
        <source>  -h, --help            this help; after a command, that command&apos;s own
</source>
        <translation>  -h, --help            本帮助; 跟在命令后则为该命令自己的帮助
</translation>
    </message>
    <message>
        <source>      --version         the program&apos;s version
</source>
        <translation>      --version         程序版本
</translation>
    </message>
    <message>
        <source>  list                  the serial ports, numbered as the window numbers them
</source>
        <translation>  list                  列出串口, 按窗口的编号 (COMn)
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl list [OPTIONS]

Lists the serial ports, numbered COM1, COM2, ... as the window numbers
them, each with its device, its /dev/serial/by-id names and, when it
cannot be opened, why not.
</source>
        <translation>用法: qtm830ctl list [选项]

列出串口, 按窗口的编号 COM1, COM2, ..., 每个附设备路径、/dev/serial/by-id
名称, 无法打开时附原因。
</translation>
    </message>
    <message>
        <source>  scan [PORT...]        look for modules on the ports at every line setting
  scan --bus [PORT...]  read stations 1 to 247 one by one, for several
                        modules on one bus
</source>
        <translation>  scan [PORT...]        以每种串口设置在串口上搜索模块
  scan --bus [PORT...]  逐个读取站 1 到 247, 用于同一总线上的多个模块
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
        <translation>用法: qtm830ctl scan [--bus] [PORT...] [选项]

在给出的串口上 (未给出时为所有串口) 以每种串口设置搜索模块, 与窗口的搜索
相同, 并输出找到的每个模块: 站地址、串口设置、硬件编号和型号。给出的串口中
有一个没有模块, 或未给出串口而到处都找不到模块时, 退出状态为 1。
</translation>
    </message>
    <message>
        <source>  read NAME...|all      read parameters, or every parameter the model has
</source>
        <translation>  read NAME...|all      读取参数, 或读取该型号的所有参数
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
        <translation>用法: qtm830ctl read NAME...|all [PORT...] [选项]

从每个串口上的模块读取参数, 或读取该型号的所有参数 (all), 并按窗口的显示
输出: 温度为 °C, 传感器损坏时为 错误, 列表项为其文字; --json 另给出每个寄存器
的原始值。相邻寄存器的读取合并为一个请求。

参数:
%1</translation>
    </message>
    <message>
        <source>  write NAME=VALUE...   write parameters, then read each back and compare
</source>
        <translation>  write NAME=VALUE...   写入参数, 然后逐个读回比较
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
        <translation>用法: qtm830ctl write NAME=VALUE... [PORT...] [选项]

向每个串口上的模块写入参数, 然后逐个读回比较。数值按窗口中的输入方式给出:
offset1=0.25, speed=19200, stop=1.0 (或 1, 1.5, 2), parity=EVEN (或 e),
sensor=PT100。无法发送的数值在发送任何内容之前即被拒绝, 并指明参数及其取值;
把站地址写给同一串口的多个模块, 或写成已有模块应答的站地址, 同样被拒绝。
站地址和串口设置在模块重启后生效 (&apos;qtm830ctl restart&apos;)。

参数:
%1</translation>
    </message>
    <message>
        <source>  apply PROFILE         write a profile&apos;s settings and check them; restart the
                        module when its station or line settings change
</source>
        <translation>  apply PROFILE         写入参数文件中的设置并核对; 站地址或串口设置改变时
                        重启模块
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
        <translation>用法: qtm830ctl apply PROFILE [PORT...] [选项]

把参数文件中的设置写入每个串口上的模块, 逐个读回比较。站地址或串口设置改变
时重启模块 (55AA 写入 0025), 在新设置下找到它, 并在那里再次核对每个设置。
参数文件是文本文件, 含一个节和 NAME = VALUE 行:
  # 注释行以 # 或 ; 开头
  [module]
  model = QTM830N
  station = 5
  speed = 19200
  offset1 = 0.25
  b1 = 3950
名称见下, 每个最多一次; 给出 --model 时 model 可省略。窗口保存和载入的是同样
的文件。含未知名称或错误数值的参数文件在发送任何内容之前即被拒绝, 并指明所在
行; 把站地址写给同一串口的多个模块、写成已有模块应答的站地址, 或把模块移到其
串口无法设置的线路上的参数文件, 同样被拒绝。

参数:
%1</translation>
    </message>
    <message>
        <source>  restart               restart the module and find it again at its settings
</source>
        <translation>  restart               重启模块, 并在其保存的设置下再次找到它
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl restart [PORT...] [OPTIONS]

Restarts the module on each port (55AA to 0025) and finds it again at
the station and line settings it has stored. A module is not
restarted onto a line its port cannot be set to.
</source>
        <translation>用法: qtm830ctl restart [PORT...] [选项]

重启每个串口上的模块 (55AA 写入 0025), 并在其保存的站地址和串口设置下再次
找到它。模块不会被重启到其串口无法设置的线路上。
</translation>
    </message>
    <message>
        <source>  watch                 read and print the temperatures at every interval
</source>
        <translation>  watch                 按间隔反复读取并输出温度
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
        <translation>用法: qtm830ctl watch [PORT...] --model M [选项]

反复读取 CH1、CH2 和模块温度 (N、K), 每次读数输出一条带时间戳的记录, 直到
达到 --count 或 --duration, 或程序被停止 (Ctrl+C、SIGTERM); 然后在标准错误上
输出汇总 (读数、缺口、各通道的最小值、最大值和平均值), 退出状态为 0。多个
串口并行监视, 各有自己的时间线。没有应答的读数是一个缺口, 绝不是零; 消失的
串口每隔几秒重新打开, 时间线继续。每条记录立即写出。
</translation>
    </message>
    <message>
        <source>  raw read|write ...    read or write holding registers as typed, unchecked
</source>
        <translation>  raw read|write ...    按输入原样读写保持寄存器, 不作检查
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
        <translation>用法: qtm830ctl raw read ADDRESS [COUNT] [PORT...] [选项]
      qtm830ctl raw write ADDRESS VALUE... [PORT...] --yes [选项]

raw read 用功能码 03 从 ADDRESS 起读取 COUNT 个保持寄存器 (默认 1, 最多
125)。raw write 按输入原样写一个寄存器 (功能码 06) 或连续多个 (功能码 10),
不作检查: 需要 --yes。地址为十进制或 0x 十六进制; 数值 0 到 65535、-32768
到 -1 或 0x0000 到 0xFFFF。寄存器以十进制、十六进制和有符号数输出; 模块应答
的异常连同其含义一起输出。
</translation>
    </message>
    <message>
        <source>  help [COMMAND]        this help, or a command&apos;s own
</source>
        <translation>  help [COMMAND]        本帮助, 或某个命令自己的帮助
</translation>
    </message>
    <message>
        <source>Usage: qtm830ctl help [COMMAND]

Shows every command and the common options, or COMMAND&apos;s usage,
options and examples, as &apos;qtm830ctl COMMAND --help&apos; does.
</source>
        <translation>用法: qtm830ctl help [COMMAND]

显示所有命令和通用选项, 或 COMMAND 的用法、选项和示例, 与
&apos;qtm830ctl COMMAND --help&apos; 相同。
</translation>
    </message>
    <message>
        <source>  all            every parameter the model has
</source>
        <translation>  all            该型号的所有参数
</translation>
    </message>
    <message>
        <source>Options:
</source>
        <translation>选项:
</translation>
    </message>
    <message>
        <source>Examples:
</source>
        <translation>示例:
</translation>
    </message>
    <message>
        <source>
--lang zh|en chooses the language, as for every command; &apos;qtm830ctl --help&apos;
lists every command.
</source>
        <translation>
--lang zh|en 选择语言, 所有命令都一样; &apos;qtm830ctl --help&apos; 列出所有命令。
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
        <translation>用法: qtm830ctl 命令 [参数] [选项]

在脚本中通过 Modbus RTU 读写 QTM830 温度变送模块,
寄存器、比例和拒绝规则与窗口 qtm830-config 相同。

命令:
%1&apos;qtm830ctl COMMAND --help&apos; 列出该命令的用法、选项和示例。

通用选项 (每个命令的帮助列出它所用的选项):
%2scan 也接受 --timeout (每种串口设置至少等待的时间) 和 --retries (应答迟到或
损坏的设置再询问的次数)。
以路径给出的串口按给出的顺序编号为 COM1, COM2, ..., 每次运行都相同。

参数 (read, write, apply):
%3
输出: 结果在标准输出上, 按串口顺序每个模块一行 (--json: 一个文档;
--csv: 每个参数一行); 信息和汇总在标准错误上。

退出状态: 0 表示每个模块都完成了要求; 1 表示有模块失败 (无应答、异常应答、
读回的值不同、串口未能打开); 2 表示用法或参数文件错误, 未发送任何内容; 被
SIGINT 或 SIGTERM 停止时为 130 或 143 (watch 此时以 0 结束)。

示例:
  qtm830ctl list
  qtm830ctl scan /dev/ttyUSB0
  qtm830ctl read all /dev/ttyUSB0 -m N --json
  qtm830ctl write offset1=0.25 --port /dev/ttyUSB0 -m N
  qtm830ctl read --help
</translation>
    </message>
    <message>
        <source>--only-different is for apply</source>
        <translation>--only-different 只用于 apply</translation>
    </message>
    <message>
        <source>compare takes one profile file</source>
        <translation>compare 需要一个参数文件</translation>
    </message>
    <message>
        <source>compare takes stations by number, not found</source>
        <translation>compare 需要给出站地址编号, 不能用 found</translation>
    </message>
    <message>
        <source>      --only-different  read the module first and write only the settings it
                        does not hold already
</source>
        <translation>      --only-different  先读取模块, 只写入模块尚未保存的设置
</translation>
    </message>
    <message>
        <source>  compare PROFILE       compare a profile with what the module holds, field by field
</source>
        <translation>  compare PROFILE       把参数文件与模块保存的值逐项对比
</translation>
    </message>
    <message>
        <source>%1: compare depends on the model: name it in a line model = N, D, H, P or K, or give --model</source>
        <translation>%1: compare 取决于型号: 请在参数文件中写一行 model = N、D、H、P 或 K, 或给出 --model</translation>
    </message>
    <message>
        <source>differs</source>
        <translation>不同</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>未读取</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>失败: %1</translation>
    </message>
    <message>
        <source>not compared: %1</source>
        <translation>未对比: %1</translation>
    </message>
    <message numerus="yes">
        <source>holds the profile (%n setting(s))</source>
        <translation>
            <numerusform>与参数文件相同 (%n 项设置)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>differs in %1 of %n setting(s)</source>
        <translation>
            <numerusform>%n 项设置中有 %1 项不同</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n module(s) hold the profile</source>
        <translation>
            <numerusform>%n 个模块中有 %1 个与参数文件相同</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n setting(s) to write</source>
        <translation>
            <numerusform>%n 项设置中需写入 %1 项</numerusform>
        </translation>
    </message>
    <message>
        <source>--%1 needs a value</source>
        <translation>--%1 需要一个值</translation>
    </message>
    <message>
        <source>--%1 expects the reference temperature in °C, not &quot;%2&quot;</source>
        <translation>--%1 需要参考温度 (°C)，而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--samples expects a number from %1 to %2, not &quot;%3&quot;</source>
        <translation>--samples 需要 %1 到 %2 之间的数，而不是 &quot;%3&quot;</translation>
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
        <translation>用法: qtm830ctl trim --ch1 REF [--ch2 REF] [PORT] --model M [OPTIONS]

以参考温度计校准 CH1、CH2 或两者的偏移值，参考温度计的探头须与模块的传感器
放在一起。先读偏移值，再取 N 个读数 (型号支持时为 0.01 °C)，算出平均值、
标准差和漂移；读数在这些读数间漂移超过 0.05 °C 或离散超过 0.05 °C 时拒绝校准，
不写入任何内容；在偏移值范围内时写入 旧偏移值 + 参考温度 - 平均值，读回校验，
再取 N 个读数。校准前与校准后并列打印。退出状态: 各通道校准后与参考温度相差
不超过偏移值的步长时为 0；否则或校准中止时为 1 (记录会说明写入了什么)；输入
有误时为 2，不发送任何内容。

选项:
      --ch1 REF         CH1 的参考读数，°C
      --ch2 REF         CH2 的参考读数，°C
      --samples N       校准前和校准后各取的读数次数 (默认 10)
      --interval MS     读数间隔，毫秒 (默认 1000)
  -p, --port PORT       模块所在的端口
  -a, --address N       要通信的站地址 (默认 1)
  -m, --model M         QTM830 型号: N、D、H、P 或 K (必需)
  -b, --baud BITS, --parity P, --stop N, --timeout MS, --retries N, -v
      --json, --csv     记录输出为 JSON，或每通道一行的 CSV

示例:
  qtm830ctl trim --ch1 25.00 --ch2 25.00 /dev/ttyUSB0 -m N
  qtm830ctl trim --ch1 99.95 --samples 20 --interval 2000 /dev/ttyUSB0 -m P --json
</translation>
    </message>
    <message>
        <source>%1 °C (sd %2, drift %3, %4 readings)</source>
        <translation>%1 °C (标准差 %2，漂移 %3，%4 个读数)</translation>
    </message>
    <message>
        <source>trimmed, within %1 °C of each reference</source>
        <translation>已校准，各通道与参考温度相差不超过 %1 °C</translation>
    </message>
    <message>
        <source>trimmed, but not within %1 °C of each reference</source>
        <translation>已校准，但有通道与参考温度相差超过 %1 °C</translation>
    </message>
    <message>
        <source>not trimmed: %1</source>
        <translation>未校准: %1</translation>
    </message>
    <message>
        <source>stopped: %1</source>
        <translation>已中止: %1</translation>
    </message>
    <message>
        <source>cancelled: %1</source>
        <translation>已取消: %1</translation>
    </message>
    <message>
        <source>%1 station %2 %3: %4
</source>
        <translation>%1 站 %2 %3: %4
</translation>
    </message>
    <message>
        <source>reference %1 °C</source>
        <translation>参考 %1 °C</translation>
    </message>
    <message>
        <source>; as found %1, error %2</source>
        <translation>; 校准前 %1，误差 %2</translation>
    </message>
    <message>
        <source>; offset %1</source>
        <translation>; 偏移值 %1</translation>
    </message>
    <message>
        <source>; as left %1, error %2</source>
        <translation>; 校准后 %1，误差 %2</translation>
    </message>
    <message>
        <source>trim needs the model: --model N, D, H, P or K</source>
        <translation>trim 需要型号: --model N、D、H、P 或 K</translation>
    </message>
    <message>
        <source>trim works on one port at a time</source>
        <translation>trim 一次只处理一个端口</translation>
    </message>
    <message>
        <source>trim takes --samples, not --count or --duration</source>
        <translation>trim 用 --samples 给出读数次数，不接受 --count 或 --duration</translation>
    </message>
    <message>
        <source>as left %1/%2: %3</source>
        <translation>校准后 %1/%2: %3</translation>
    </message>
    <message>
        <source>as found %1/%2: %3</source>
        <translation>校准前 %1/%2: %3</translation>
    </message>
    <message>
        <source>the module was written before the trim stopped: see each channel&apos;s offset above</source>
        <translation>校准中止前模块已被写入: 见上面各通道的偏移值</translation>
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
        <translation>用法: qtm830ctl compare PROFILE [PORT...] [选项]

从每个串口上的模块读取参数文件所属型号的全部参数, 逐项与参数文件中的值并列显
示, 并标出不同之处。数值按其代表的寄存器、以该项自身的步长比较, 因此 0.50 与
0.5 相同。不写入任何内容; apply 可只写入不同的项 (&apos;qtm830ctl apply --help&apos;)。
每个模块都与参数文件相同时退出状态为 0, 有模块不同或无法读取时为 1, 参数文件
无法使用 (已损坏, 或属于与 --model 或模块不同的型号) 时为 2。

参数:
%1</translation>
    </message>
    <message>
        <source>  trim --ch1 REF ...    trim the offsets against a reference thermometer
</source>
        <translation>  trim --ch1 REF ...    按参考温度计校准偏移值
</translation>
    </message>
</context>
<context>
    <name>requests</name>
    <message>
        <source>校验错误</source>
        <translation>校验错误</translation>
    </message>
    <message>
        <source>多余字节</source>
        <translation>多余字节</translation>
    </message>
    <message>
        <source>噪声</source>
        <translation>噪声</translation>
    </message>
    <message>
        <source>无应答帧外数据</source>
        <translation>无应答帧外数据</translation>
    </message>
</context>
<context>
    <name>serial</name>
    <message>
        <source>已打开</source>
        <translation>已打开</translation>
    </message>
    <message>
        <source>串口不存在</source>
        <translation>串口不存在</translation>
    </message>
    <message>
        <source>串口被其他程序占用</source>
        <translation>串口被其他程序占用</translation>
    </message>
    <message>
        <source>没有权限 (Linux: 请将用户加入 dialout 组后重新登录)</source>
        <translation>没有权限 (Linux: 请将用户加入 dialout 组后重新登录)</translation>
    </message>
    <message>
        <source>无法打开串口</source>
        <translation>无法打开串口</translation>
    </message>
    <message>
        <source>串口已打开</source>
        <translation>串口已打开</translation>
    </message>
    <message>
        <source>串口不支持波特率 %1</source>
        <translation>串口不支持波特率 %1</translation>
    </message>
    <message>
        <source>串口不接受该设置</source>
        <translation>串口不接受该设置</translation>
    </message>
    <message>
        <source>串口不能带校验位</source>
        <translation>串口不能带校验位</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>串口未打开</translation>
    </message>
    <message>
        <source>找不到主机</source>
        <translation>找不到主机</translation>
    </message>
    <message>
        <source>主机拒绝连接</source>
        <translation>主机拒绝连接</translation>
    </message>
    <message>
        <source>主机在连接超时内无应答</source>
        <translation>主机在连接超时内无应答</translation>
    </message>
    <message>
        <source>网络连接已断开</source>
        <translation>网络连接已断开</translation>
    </message>
    <message>
        <source>网络故障</source>
        <translation>网络故障</translation>
    </message>
</context>
<context>
    <name>trend</name>
    <message>
        <source>模块温度</source>
        <translation>模块温度</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>缺口</source>
        <translation>缺口</translation>
    </message>
    <message>
        <source>线路繁忙</source>
        <translation>线路繁忙</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>逾期未读</source>
        <translation>逾期未读</translation>
    </message>
</context>
<context>
    <name>trim</name>
    <message>
        <source>未写入</source>
        <translation>未写入</translation>
    </message>
    <message>
        <source>已写入并校验</source>
        <translation>已写入并校验</translation>
    </message>
    <message>
        <source>已写入，读回不一致</source>
        <translation>已写入，读回不一致</translation>
    </message>
    <message>
        <source>已写入，未能读回</source>
        <translation>已写入，未能读回</translation>
    </message>
    <message>
        <source>写入失败，模块可能已接受</source>
        <translation>写入失败，模块可能已接受</translation>
    </message>
    <message>
        <source>未选择型号</source>
        <translation>未选择型号</translation>
    </message>
    <message>
        <source>未给出参考温度</source>
        <translation>未给出参考温度</translation>
    </message>
    <message>
        <source>参考温度不是数</source>
        <translation>参考温度不是数</translation>
    </message>
    <message>
        <source>读数次数须在 %1 到 %2 之间</source>
        <translation>读数次数须在 %1 到 %2 之间</translation>
    </message>
    <message>
        <source>读数间隔不能为负</source>
        <translation>读数间隔不能为负</translation>
    </message>
    <message>
        <source>未能读取 %1：%2</source>
        <translation>未能读取 %1：%2</translation>
    </message>
    <message>
        <source>第 %1 个读数失败：%2</source>
        <translation>第 %1 个读数失败：%2</translation>
    </message>
    <message>
        <source>%1 读数不稳定：%2 个读数间漂移 %3 °C，超过 %4 °C；请待温度稳定后再校准</source>
        <translation>%1 读数不稳定：%2 个读数间漂移 %3 °C，超过 %4 °C；请待温度稳定后再校准</translation>
    </message>
    <message>
        <source>%1 读数不稳定：标准差 %2 °C，超过 %3 °C；请待温度稳定后再校准</source>
        <translation>%1 读数不稳定：标准差 %2 °C，超过 %3 °C；请待温度稳定后再校准</translation>
    </message>
    <message>
        <source>%1 新偏移值 %2：%3</source>
        <translation>%1 新偏移值 %2：%3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>偏移值未能写入并校验：%1</source>
        <translation>偏移值未能写入并校验：%1</translation>
    </message>
</context>
</TS>
