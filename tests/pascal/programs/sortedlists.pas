program SortedLists;
{ A sorted TStringList keeps one copy of each text (compared without case) and refuses to
  place a text by index; CommaText writes an empty text as nothing. }
uses SysUtils, Classes;
var
  sl: TStringList;

procedure Show(const What: string);
begin
  WriteLn(What, ': ', sl.Count, ' [', sl.CommaText, ']');
end;

begin
  sl := TStringList.Create;
  sl.Sorted := True;
  WriteLn(sl.Add('kiwi'), ' ', sl.Add('apple'), ' ', sl.Add('kiwi'), ' ', sl.Add('KIWI'), ' ', sl.Add('fig'));
  Show('added');
  try
    sl.Insert(0, 'x');
  except
    on E: Exception do WriteLn('Insert: ', E.Message);
  end;
  try
    sl[0] := 'x';
  except
    on E: Exception do WriteLn('Strings: ', E.Message);
  end;
  Show('unchanged');
  sl.CommaText := 'b,a,B,c,a';
  Show('comma text');
  sl.Text := 'z'#13#10'y'#13#10'Z'#13#10;
  Show('text');
  sl.Sorted := False;
  sl.Add('y');
  sl.Insert(0, 'first');
  sl.Sorted := True;
  Show('sorted again');

  sl.Sorted := False;
  sl.Clear;
  sl.Add('a');
  sl.Add('');
  sl.Add('b');
  sl.Add('');
  Show('empty texts');
  sl.Clear;
  sl.Add('');
  Show('one empty text');
  sl.Clear;
  sl.Add('a b');
  sl.Add('c,d');
  sl.Add('e"f');
  sl.Add('');
  Show('quoted');
  sl.CommaText := 'x,,y';
  Show('read back');
  sl.Free;
end.
