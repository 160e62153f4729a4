program ListText;
{ A TStringList's Text grown line by line: Text := Text + Line, 2,000 times. }
uses SysUtils, Classes;
var
  i: Integer;
  sl: TStringList;
begin
  sl := TStringList.Create;
  for i := 1 to 2000 do
    sl.Text := sl.Text + 'line ' + IntToStr(i) + #13#10;
  WriteLn(sl.Count, ' ', sl[sl.Count - 1]);
  sl.Free;
end.
