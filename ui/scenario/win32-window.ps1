# Drives the program's windows as the shell and the user do, for the scenario on Windows:
#   close      the main window gets the close request its close button sends (WM_CLOSE)
#   visible    prints True or False: whether the main window is shown
#   tray-item  the tray icon's callback message for a right click, which opens its menu, then the
#              menu's item named -ItemName chosen through UI Automation (its Invoke, the menu's
#              own command); should that fail or leave the menu open, the keys that choose item
#              number -Item (0 for the first). Prints which way chose it.
# Windows are found by their class among the top-level windows of -ProcessId. The menu runs with
# TrackPopupMenu's TPM_RETURNCMD (src/platform/win32/win32_tray.cpp): its choice is returned to the
# tray, not sent to the tray's window as WM_COMMAND, so a posted WM_COMMAND would choose nothing.
param(
  [Parameter(Mandatory)] [ValidateSet('close', 'visible', 'tray-item')] [string] $Action,
  [Parameter(Mandatory)] [int] $ProcessId,
  [Parameter(Mandatory)] [string] $WindowClass,
  [Parameter(Mandatory)] [string] $TrayClass,
  [Parameter(Mandatory)] [int] $TrayMessage,
  [Parameter(Mandatory)] [int] $TrayIconId,
  [int] $Item = 0,
  [string] $ItemName = ''
)
$ErrorActionPreference = 'Stop'

Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

public static class ProgramWindows {
  delegate bool EnumWindowsProc(IntPtr window, IntPtr data);
  [DllImport("user32.dll")] static extern bool EnumWindows(EnumWindowsProc proc, IntPtr data);
  [DllImport("user32.dll")] static extern uint GetWindowThreadProcessId(IntPtr window, out uint processId);
  [DllImport("user32.dll", CharSet = CharSet.Unicode)]
  static extern int GetClassNameW(IntPtr window, StringBuilder name, int size);
  [DllImport("user32.dll")] public static extern bool IsWindowVisible(IntPtr window);
  [DllImport("user32.dll")] public static extern bool IsWindow(IntPtr window);
  [DllImport("user32.dll")]
  public static extern bool PostMessageW(IntPtr window, uint message, IntPtr wparam, IntPtr lparam);

  public static IntPtr Find(int processId, string className, bool shownOnly) {
    IntPtr found = IntPtr.Zero;
    EnumWindows(delegate (IntPtr window, IntPtr data) {
      uint owner;
      GetWindowThreadProcessId(window, out owner);
      if (owner != (uint)processId) return true;
      StringBuilder name = new StringBuilder(256);
      GetClassNameW(window, name, name.Capacity);
      if (name.ToString() != className || (shownOnly && !IsWindowVisible(window))) return true;
      found = window;
      return false;
    }, IntPtr.Zero);
    return found;
  }

  public static IntPtr WaitFor(int processId, string className, bool shownOnly, int timeoutMs) {
    DateTime end = DateTime.Now.AddMilliseconds(timeoutMs);
    for (;;) {
      IntPtr window = Find(processId, className, shownOnly);
      if (window != IntPtr.Zero || DateTime.Now > end) return window;
      Thread.Sleep(50);
    }
  }
}
'@

$WM_CLOSE = 0x0010
$WM_KEYDOWN = 0x0100
$WM_RBUTTONUP = 0x0205
$VK_RETURN = 0x0D
$VK_DOWN = 0x28
$MenuClass = '#32768'

function Find-Window([string] $Class) {
  $window = [ProgramWindows]::Find($ProcessId, $Class, $false)
  if ($window -eq [IntPtr]::Zero) { throw "process $ProcessId has no window of class $Class" }
  $window
}

function Post([IntPtr] $Window, [int] $Message, [long] $WParam, [long] $LParam) {
  if (-not [ProgramWindows]::PostMessageW($Window, $Message, [IntPtr] $WParam, [IntPtr] $LParam)) {
    throw "message $Message could not be posted to the window"
  }
}

# The item's Invoke through UI Automation; true once the menu has closed on it.
function Invoke-MenuItem([IntPtr] $Menu, [string] $Name) {
  Add-Type -AssemblyName UIAutomationClient, UIAutomationTypes
  $automation = [System.Windows.Automation.AutomationElement]
  $named = New-Object System.Windows.Automation.PropertyCondition($automation::NameProperty, $Name)
  $item = $automation::FromHandle($Menu).FindFirst([System.Windows.Automation.TreeScope]::Descendants, $named)
  if (-not $item) { throw "the menu has no item named $Name" }
  $item.GetCurrentPattern([System.Windows.Automation.InvokePattern]::Pattern).Invoke()
  $end = (Get-Date).AddSeconds(3)
  while ([ProgramWindows]::IsWindow($Menu) -and [ProgramWindows]::IsWindowVisible($Menu)) {
    if ((Get-Date) -gt $end) { return $false }
    Start-Sleep -Milliseconds 50
  }
  $true
}

switch ($Action) {
  'close' { Post (Find-Window $WindowClass) $WM_CLOSE 0 0 }
  'visible' { [ProgramWindows]::IsWindowVisible((Find-Window $WindowClass)) }
  'tray-item' {
    Post (Find-Window $TrayClass) $TrayMessage $TrayIconId $WM_RBUTTONUP
    $menu = [ProgramWindows]::WaitFor($ProcessId, $MenuClass, $true, 5000)
    if ($menu -eq [IntPtr]::Zero) { throw "the tray's menu did not open" }
    $why = 'no -ItemName'
    if ($ItemName) {
      try {
        if (Invoke-MenuItem $menu $ItemName) { "chose $ItemName through UI Automation"; break }
        $why = 'the menu stayed open after Invoke'
      } catch { $why = "$_" }
    }
    # The menu's own loop reads the keys from the program's queue: Down selects the first item.
    for ($i = 0; $i -le $Item; $i++) {
      Post $menu $WM_KEYDOWN $VK_DOWN 0
      Start-Sleep -Milliseconds 100
    }
    Post $menu $WM_KEYDOWN $VK_RETURN 0
    "chose item $Item with the menu's keys, since UI Automation did not: $why"
  }
}
