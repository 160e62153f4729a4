program GrowingText;
{ Text grown piece by piece with Insert, SetLength and a TStringList's Text: each step
  keeps the others' copies and reads what the list held before as the same lines. }
uses SysUtils, Classes;
var
  s, t: string;
  i: Integer;
  sl: TStringList;
  o: TObject;

procedure Show(const What: string);
var
  k: Integer;
begin
  Write(What, ': ', sl.Count);
  for k := 0 to sl.Count - 1 do
    Write(' [', sl[k], ']');
  WriteLn;
end;

begin
  { Insert at the end, the start and the middle; from itself; into a shared string }
  s := '';
  for i := 1 to 5 do
    Insert(IntToStr(i), s, Length(s) + 1);
  Insert('<', s, 1);
  Insert('-', s, 4);
  Insert('>', s, 100);
  Insert('', s, 2);
  WriteLn(s);
  t := s;
  Insert(s, s, 3);
  WriteLn(s, ' ', t);
  Insert('ab', t, 0);
  WriteLn(t);
  Delete(s, 1, 3);
  Insert('*', s, Length(s));
  WriteLn(s);

  { SetLength growing one character at a time, then shrinking }
  s := 'x';
  t := s;
  for i := 1 to 30 do
  begin
    SetLength(s, Length(s) + 1);
    s[Length(s)] := Chr(Ord('a') + i mod 26);
  end;
  SetLength(s, 10);
  WriteLn(s, ' ', t, ' ', Length(s));

  { a list's Text grown line by line }
  sl := TStringList.Create;
  for i := 1 to 3 do
    sl.Text := sl.Text + 'line ' + IntToStr(i) + #13#10;
  Show('grown');
  sl.Text := sl.Text + 'half';
  sl.Text := sl.Text + ' more'#10'next';
  Show('unfinished line');
  sl.Text := 'other' + sl.Text;
  Show('new start');
  sl.Clear;
  sl.Add('two'#10'lines');
  sl.Text := sl.Text + 'three';
  Show('line break inside');
  sl.Clear;
  o := TObject.Create;
  sl.AddObject('kept', o);
  sl.Text := sl.Text + 'added';
  WriteLn('objects: ', sl.Objects[0] = nil, ' ', sl.Objects[1] = nil);
  o.Free;
  sl.Clear;
  sl.Sorted := True;
  sl.Add('m');
  sl.Text := sl.Text + 'b'#13#10'z';
  Show('sorted');
  sl.Free;
end.
